import { ProgressCard } from './ProgressCard';
import { PictureView } from './PictureView';
import { SavingFrame } from './SavingFrame';
import { SelectionForm } from './SelectionForm';
import { useSavingScreen } from './useSavingScreen';
import './HandleIo.css';

/** "/handle-io-context-menu": saves the text the user selected with the extension's context menu. */
export function HandleIoContextMenu() {
  const screen = useSavingScreen('selection');
  if (screen.showCard || !screen.node || !screen.mind) {
    return (
      <div className="saving-screen saving-screen--waiting">
        <ProgressCard progress={screen.progress} />
      </div>
    );
  }
  return (
    <SavingFrame minds={screen.minds} mindId={screen.mind.kbId} onMove={(id) => void screen.moveTo(id)}>
      <SelectionForm
        key={`${screen.mind.kbId}:${screen.node.id}`}
        node={screen.node}
        areas={screen.areas}
        onSave={screen.updateNodeAndApplyAreas}
        onCreateArea={screen.createArea}
      />
    </SavingFrame>
  );
}

/** "/handle-io-new-resource": saves the picture the user chose with the extension's context menu. */
export function HandleIoNewResource() {
  const screen = useSavingScreen('picture');
  if (screen.showCard || !screen.node || !screen.mind) {
    return (
      <div className="saving-screen saving-screen--waiting">
        <ProgressCard progress={screen.progress} />
      </div>
    );
  }
  return (
    <SavingFrame minds={screen.minds} mindId={screen.mind.kbId} onMove={(id) => void screen.moveTo(id)}>
      <PictureView
        node={screen.node}
        mindId={screen.mind.kbId}
        areas={screen.areas}
        onApply={(area) => void screen.applyNodeArea(area)}
        onRemove={(area) => void screen.removeNodeArea(area)}
        onCreate={(name) => void screen.createAndApplyNodeArea(name)}
      />
    </SavingFrame>
  );
}
