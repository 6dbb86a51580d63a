import { afterEach, describe, expect, it } from 'vitest';
import { act, cleanup, render, screen } from '@testing-library/react';
import { toast } from 'react-toastify/unstyled';
import { ToastContainer } from './ToastContainer';
import { showReport } from './showReport';

afterEach(() => {
  act(() => toast.dismiss());
  cleanup();
});

async function shown(): Promise<HTMLElement[]> {
  // The container renders a notification after its own state update.
  await act(async () => {
    await new Promise((resolve) => setTimeout(resolve, 0));
  });
  return Array.from(document.querySelectorAll<HTMLElement>('.Toastify__toast'));
}

describe('showReport', () => {
  it('shows a report in the container with a 20 px close button and no progress bar', async () => {
    render(<ToastContainer />);
    act(() => showReport({ type: 'error', message: 'Failed to get minds' }));
    const toasts = await shown();
    expect(toasts).toHaveLength(1);
    expect(screen.getByText('Failed to get minds').closest('.toast-template--error')).not.toBeNull();
    const close = toasts[0].querySelector('button.toast-close svg')!;
    expect([close.getAttribute('width'), close.getAttribute('height')]).toEqual(['20', '20']);
    // The library times the auto-close with its progress bar, so the bar stays
    // in the page, marked hidden.
    expect(toasts[0].querySelector('.Toastify__progress-bar--wrp')?.getAttribute('data-hidden')).toBe('true');
    expect(document.querySelector('.Toastify__toast-container--bottom-right')).not.toBeNull();
  });

  it('stacks several reports', async () => {
    render(<ToastContainer />);
    act(() => {
      showReport({ type: 'success', message: 'Saved' });
      showReport({ type: 'info', message: 'Copied' });
    });
    expect(await shown()).toHaveLength(2);
  });

  it('shows nothing for a report without a message', async () => {
    render(<ToastContainer />);
    act(() => showReport({ type: 'error', error: new Error('status 500') }));
    expect(await shown()).toHaveLength(0);
  });
});
