/**
 * The place of a screen that this client does not show yet: an empty
 * element that names the screen, so that its route and frame already work.
 */
export function ScreenPlaceholder({ name }: { name: string }) {
  return <div className="screen-placeholder" data-screen={name} />;
}
