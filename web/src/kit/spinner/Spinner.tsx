import './Spinner.css';

export interface SpinnerProps {
  /** Diameter in pixels; 16 by default. */
  size?: number;
  /** Spoken to screen readers; the spinner is decorative without it. */
  label?: string;
  className?: string;
}

/** A turning ring in the current text colour, for work that is under way. */
export function Spinner({ size = 16, label, className }: SpinnerProps) {
  return (
    <span
      className={className ? `kit-spinner ${className}` : 'kit-spinner'}
      style={{ width: size, height: size, borderWidth: Math.max(2, Math.round(size / 8)) }}
      role={label ? 'status' : undefined}
      aria-label={label}
      aria-hidden={label ? undefined : true}
    />
  );
}
