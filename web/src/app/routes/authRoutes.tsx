import type { RouteObject } from 'react-router';
import { AuthLayout } from '../layouts/AuthLayout';
import { AuthCallback } from './auth-callback';
import { SignIn } from './auth';
import { Collaborate } from './collaborate';
import { ExtensionSuccess } from './extension-success';
import { Logout } from './logout';
import { ResetPassword } from './reset-password';

/**
 * The routes of signing in and out, children of the root frame: the sign-in
 * frame with its screens, the invitation address, and sign-out.
 */
export const authRoutes: RouteObject[] = [
  {
    path: 'auth',
    element: <AuthLayout />,
    children: [
      { index: true, element: <SignIn /> },
      { path: 'reset-password', element: <ResetPassword /> },
      { path: 'extension-success', element: <ExtensionSuccess /> },
      { path: 'callback', element: <AuthCallback /> },
    ],
  },
  {
    path: 'collaborate/:invitationCode',
    element: <AuthLayout />,
    children: [{ index: true, element: <Collaborate /> }],
  },
  { path: 'logout', element: <Logout /> },
];
