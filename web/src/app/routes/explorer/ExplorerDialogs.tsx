import { useState } from 'react';
import { useSearchParams } from 'react-router';
import { Check, X } from '@phosphor-icons/react';
import { explorerOperations, t, useArea, useNodesByArea, usePickerNodes, type ExplorerFrame } from '../../../engine';
import { Button } from '../../../kit/button';
import { Modal } from '../../../kit/modal';
import { showReport } from '../../../kit/toast';
import { AreaChip } from '../../components/area-dialog';
import { itemSlots, type ItemConnectionFormProps } from '../../components/item-slots/itemSlots';
import { OnboardingCard, type OnboardingCardProps } from '../../components/onboarding-card/OnboardingCard';
import { ItemThumb } from './AreaSidebar';

/** "Congrats!": every uncategorised item has been sorted. */
export function CongratsDialog({ onClose }: { onClose: () => void }) {
  return (
    <Modal open onClose={onClose} width={400} title={t('explorer.congrats', 'Congrats!')} testId="congrats-dialog">
      <div className="congrats">
        <div className="congrats__picture" aria-hidden>
          <Check size={48} weight="bold" />
        </div>
        <h3>{t('explorer.master_of_your_mind', 'You are the Master of Your Mind!')}</h3>
        <p>
          {t(
            'explorer.master_of_your_mind_text',
            "You've just sorted out all of your uncategorised items and became a Master of Your Mind.",
          )}
        </p>
        <Button block onClick={onClose}>
          {t('explorer.great', 'Great!')}
        </Button>
      </div>
    </Modal>
  );
}

const NO_PINS: string[] = [];

/** The item connection form until the item screens bring theirs: every item with a tick box. */
function PlainConnectionForm({ selectedIds, onSave, onCancel, busy }: ItemConnectionFormProps) {
  const [chosen, setChosen] = useState(() => new Set(selectedIds));
  const [search, setSearch] = useState('');
  const nodes = usePickerNodes(search, NO_PINS);
  return (
    <div className="connect-form">
      <input
        className="explorer-search"
        type="search"
        placeholder={t('explorer.search_items', 'Search items')}
        value={search}
        onChange={(e) => setSearch(e.target.value)}
      />
      <ul className="connect-form__list">
        {nodes.map((n) => (
          <li key={n.id}>
            <label>
              <input
                type="checkbox"
                checked={chosen.has(n.id)}
                onChange={() => {
                  const next = new Set(chosen);
                  if (next.has(n.id)) next.delete(n.id);
                  else next.add(n.id);
                  setChosen(next);
                }}
              />
              <ItemThumb node={n} />
              {n.name}
            </label>
          </li>
        ))}
      </ul>
      <div className="kit-modal__footer">
        <Button variant="secondary" onClick={onCancel}>
          {t('common.cancel', 'Cancel')}
        </Button>
        <Button loading={busy} onClick={() => onSave([...chosen])}>
          {t('common.save', 'Save')}
        </Button>
      </div>
    </div>
  );
}

/** "Connect items to" an area: its items chosen at first; saving applies and removes the difference. */
export function ConnectDialog({ areaId, onClose }: { areaId: string; onClose: () => void }) {
  const area = useArea(areaId);
  const current = useNodesByArea(areaId);
  const [busy, setBusy] = useState(false);
  const Form = itemSlots().ItemConnectionForm ?? PlainConnectionForm;
  if (!area) return null;
  const save = async (ids: string[]) => {
    setBusy(true);
    await explorerOperations.connectAreaItems(area.id, ids, showReport);
    setBusy(false);
    onClose();
  };
  return (
    <Modal
      open
      onClose={onClose}
      width={560}
      testId="connect-dialog"
      title={
        <>
          {t('explorer.connect_items_to', 'Connect items to')}
          <AreaChip area={area} />
        </>
      }
    >
      <Form selectedIds={current.map((n) => n.id)} onSave={(ids) => void save(ids)} onCancel={onClose} busy={busy} />
    </Modal>
  );
}

const X_SIGN = (
  <span className="onboarding-card__x" aria-label="x">
    <X size={8} weight="bold" />
  </span>
);

type PopupStep = NonNullable<ExplorerFrame['popup']>;
const POPUPS: Record<PopupStep, Omit<OnboardingCardProps, 'step' | 'className' | 'testId'>> = {
  SMART_AREA_SUGGESTIONS_POPUP: {
    title: 'Smart Area Suggestions',
    gradientTitle: true,
    media: { kind: 'animation', src: '/video-onboarding-smart-area-suggestions.gif', height: 160 },
    children: (
      <>
        <p>Areas are the broad categories that you will use to organize and compile your information.</p>
        <p>Click on the area bubble to add it to your Mind, or click {X_SIGN} to remove the suggestion.</p>
      </>
    ),
    button: 'Got It',
  },
  AREA_INSIGHT_PANEL_POPUP: {
    title: 'Insights Panel',
    media: { kind: 'picture', src: '/img-onboarding-insight-panel.png' },
    children: (
      <ul>
        <li>Quickly access the sections you&apos;ve worked on most recently.</li>
        <li>Identify sections that haven&apos;t been touched in a while.</li>
        <li>Get smart suggestions on how to better organize your information.</li>
      </ul>
    ),
    button: 'Next',
  },
  INTRODUCING_AREAS_POPUP: {
    title: 'Introducing Areas',
    media: { kind: 'picture', src: '/img-onboarding-introducing-areas.png' },
    children: <p>Areas are the broad categories that you will use to organize and compile your information.</p>,
    button: 'Got It',
  },
};

/** The overview's one-time explanation; closing or following it completes its step. */
export function OnboardingPopup({ step }: { step: PopupStep }) {
  return (
    <OnboardingCard key={step} step={step} {...POPUPS[step]} className="onboarding-popup" testId="onboarding-popup" />
  );
}

/** The dialogs the address opens: new area, connect, congratulations, new item. */
export function useExplorerQuery() {
  const [params, setParams] = useSearchParams();
  const remove = (...keys: string[]) =>
    setParams(
      (p) => {
        const next = new URLSearchParams(p);
        for (const k of keys) next.delete(k);
        return next;
      },
      { replace: true },
    );
  const set = (values: Record<string, string | null>) =>
    setParams(
      (p) => {
        const next = new URLSearchParams(p);
        for (const [k, v] of Object.entries(values)) {
          if (v === null) next.delete(k);
          else next.set(k, v);
        }
        return next;
      },
      { replace: true },
    );
  return { params, remove, set };
}
