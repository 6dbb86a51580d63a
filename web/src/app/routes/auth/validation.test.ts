import { describe, expect, it } from 'vitest';
import { emailError, isEmailAddress, passwordError } from './validation';

describe('isEmailAddress', () => {
  it.each<[string, boolean]>([
    ['ada@example.com', true],
    ['Ada.Lovelace+maps@mail.example.co.uk', true],
    ['  ada@example.com  ', true],
    ['', false],
    ['ada', false],
    ['ada@', false],
    ['@example.com', false],
    ['ada@example', false],
    ['ada@@example.com', false],
    ['ada @example.com', false],
    ['ada@exa mple.com', false],
    ['ada@-example.com', false],
    ['ada@example..com', false],
    [`${'a'.repeat(250)}@example.com`, false],
  ])('%j: %s', (value, expected) => {
    expect(isEmailAddress(value)).toBe(expected);
  });

  it('turns down a long near-miss', () => {
    expect(isEmailAddress(`a@${'a-'.repeat(5000)}`)).toBe(false);
  });
});

describe('field messages', () => {
  it('has a message only for a value that breaks its rule', () => {
    expect(emailError('ada@example.com')).toBeNull();
    expect(emailError('ada')).toBe('Enter a valid email address');
    expect(passwordError('x')).toBeNull();
    expect(passwordError('')).toBe('Enter your password');
  });
});
