import { forwardRef, useId, type InputHTMLAttributes } from 'react';
import './TextField.css';

export interface TextFieldProps extends InputHTMLAttributes<HTMLInputElement> {
  /** A short message under the field; marks the field invalid when given. */
  error?: string | null;
}

/**
 * A single-line text field with room for a validation message under it. The
 * message is tied to the field for assistive technology.
 */
export const TextField = forwardRef<HTMLInputElement, TextFieldProps>(function TextField(
  { error, className, id, ...rest },
  ref,
) {
  const generated = useId();
  const inputId = id ?? generated;
  const messageId = `${inputId}-message`;
  return (
    <div className={className ? `kit-text-field ${className}` : 'kit-text-field'}>
      <input
        {...rest}
        ref={ref}
        id={inputId}
        className="kit-text-field__input"
        aria-invalid={error ? true : undefined}
        aria-describedby={error ? messageId : undefined}
      />
      {error && (
        <div id={messageId} className="kit-text-field__message" role="alert">
          {error}
        </div>
      )}
    </div>
  );
});
