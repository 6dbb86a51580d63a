// "collaborate/:invitationCode" is the sign-in screen with an invitation
// code in its address; the screen reads the code itself.
export { SignIn as Collaborate } from '../auth/SignIn';
