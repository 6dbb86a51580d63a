import { SmileySad } from '@phosphor-icons/react';
import { Button } from '../../../kit/button';
import './StatusPage.css';

export interface StatusPageProps {
  heading: string;
  text: string;
  action: string;
  onAction: () => void;
}

/**
 * A page that says something went wrong: a frown of 80 pixels, a heading, a
 * line of text and one button, centred on the page gradient.
 */
export function StatusPage({ heading, text, action, onAction }: StatusPageProps) {
  return (
    <main className="status-page">
      <SmileySad className="status-page__icon" size={80} aria-hidden />
      <h1 className="status-page__heading">{heading}</h1>
      <p className="status-page__text">{text}</p>
      <Button onClick={onAction}>{action}</Button>
    </main>
  );
}
