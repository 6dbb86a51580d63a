import { AppLayout } from '../../layouts/AppLayout';
import { ScreenPlaceholder } from '../../components/ScreenPlaceholder';

/**
 * The explorer (/{mind}/explorer, /:areaId, /:areaId/:nodeId): the map in
 * the centre and the insights, area or item in the right panel. The frame
 * stands; its maps and panels are not part of the client yet.
 */
export function Explorer() {
  return (
    <AppLayout
      components={{
        center: <ScreenPlaceholder name="explorer" />,
        right: <ScreenPlaceholder name="explorer-sidebar" />,
      }}
    />
  );
}
