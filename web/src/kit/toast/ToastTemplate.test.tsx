import { afterEach, describe, expect, it } from 'vitest';
import { cleanup, render } from '@testing-library/react';
import { ToastTemplate, type ToastTemplateProps } from './ToastTemplate';

afterEach(cleanup);

describe('ToastTemplate', () => {
  // Which icon each report type draws, and at what size.
  const cases: Array<[ToastTemplateProps['type'], string | null, string | null]> = [
    ['error', 'warning-circle', '16'],
    ['success', 'check-circle', '13'],
    ['info', null, null],
  ];

  it.each(cases)('draws a %s report with its icon and the message', (type, icon, size) => {
    const { container } = render(<ToastTemplate type={type} message="Failed to get minds" />);
    const svgs = container.querySelectorAll('svg');
    if (icon === null) {
      expect(svgs).toHaveLength(0);
    } else {
      expect(svgs).toHaveLength(1);
      expect(svgs[0].getAttribute('data-icon')).toBe(icon);
      expect(svgs[0].getAttribute('width')).toBe(size);
      expect(svgs[0].getAttribute('height')).toBe(size);
    }
    expect(container.querySelector('.toast-template__message')?.textContent).toBe('Failed to get minds');
  });

  it('shows markup in a message as text', () => {
    const message = '<img src="x" onerror="alert(1)"><b>bold</b>';
    const { container } = render(<ToastTemplate type="error" message={message} />);
    const text = container.querySelector('.toast-template__message')!;
    expect(text.textContent).toBe(message);
    expect(text.querySelector('img, b')).toBeNull();
  });

  it('shows custom content in place of the message', () => {
    const { container } = render(
      <ToastTemplate type="success" message="ignored" content={<a href="/x/library">Open</a>} />,
    );
    const text = container.querySelector('.toast-template__message')!;
    expect(text.textContent).toBe('Open');
    expect(text.querySelector('a')?.getAttribute('href')).toBe('/x/library');
    expect(container.querySelector('svg')?.getAttribute('data-icon')).toBe('check-circle');
  });
});
