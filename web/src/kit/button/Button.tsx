import type { ButtonHTMLAttributes, ReactNode } from 'react';
import { Spinner } from '../spinner';
import './Button.css';

export type ButtonVariant = 'primary' | 'secondary' | 'link';

export interface ButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  variant?: ButtonVariant;
  /** Shows a spinner in place of the icon and disables the button. */
  loading?: boolean;
  /** Drawn before the label. */
  icon?: ReactNode;
  /** Takes the whole width of its container. */
  block?: boolean;
}

/**
 * A button of the kit: a filled primary action, an outlined secondary one,
 * or a link-styled inline action. It is a plain "button" unless told
 * otherwise, so that it never submits a form by accident.
 */
export function Button({
  variant = 'primary',
  loading = false,
  icon,
  block = false,
  disabled,
  type = 'button',
  className,
  children,
  ...rest
}: ButtonProps) {
  const classes = ['kit-button', `kit-button--${variant}`];
  if (block) classes.push('kit-button--block');
  if (className) classes.push(className);
  return (
    <button
      {...rest}
      type={type}
      className={classes.join(' ')}
      disabled={disabled || loading}
      aria-busy={loading || undefined}
    >
      {loading ? <Spinner size={16} /> : icon}
      {children}
    </button>
  );
}
