import { useState, type FormEvent } from 'react';
import { Link } from 'react-router';
import { resetPassword, t, useBusy } from '../../../engine';
import { Button } from '../../../kit/button';
import { TextField } from '../../../kit/text-field';
import { showReport } from '../../../kit/toast';
import { emailError } from '../auth/validation';
import '../auth/SignIn.css';

/** Asks for a mail with a link that sets a new password ("/auth/reset-password"). */
export function ResetPassword() {
  const busy = useBusy('auth');
  const [email, setEmail] = useState('');
  const [touched, setTouched] = useState(false);
  const [running, setRunning] = useState(false);
  const working = busy.state || running;
  const error = emailError(email);

  async function onSubmit(event: FormEvent<HTMLFormElement>) {
    event.preventDefault();
    setTouched(true);
    if (error || working) return;
    setRunning(true);
    try {
      const sent = await resetPassword(email.trim(), showReport);
      if (sent) {
        setEmail('');
        setTouched(false);
      }
    } finally {
      setRunning(false);
    }
  }

  return (
    <div className="sign-in">
      <h1 className="sign-in__title">{t('auth.reset_password_title', 'Reset password')}</h1>
      <p className="sign-in__intro">{t('auth.reset_password_text', "We'll send and email to reset your password")}</p>
      <form className="sign-in__form" noValidate onSubmit={onSubmit}>
        <TextField
          name="email"
          type="email"
          inputMode="email"
          autoComplete="email"
          placeholder={t('auth.email', 'Email')}
          aria-label={t('auth.email', 'Email')}
          value={email}
          error={touched ? error : null}
          onChange={(event) => setEmail(event.target.value)}
          onBlur={() => setTouched((was) => was || email.length > 0)}
        />
        <Button type="submit" variant="primary" block loading={working}>
          {t('auth.reset_password_button', 'Reset password')}
        </Button>
      </form>
      <p className="sign-in__footer">
        {t('auth.remember_password', 'Remember password? ')}
        <Link className="sign-in__link" to="/auth">
          {t('auth.sign_in', 'Sign in')}
        </Link>
      </p>
    </div>
  );
}
