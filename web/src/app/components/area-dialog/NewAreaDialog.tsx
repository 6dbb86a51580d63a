import { useEffect, useRef, useState } from 'react';
import { CaretRight } from '@phosphor-icons/react';
import {
  explorerOperations,
  nodeOperations,
  t,
  useArea,
  useKnowledgeBases,
  useNodes,
  useOnboardingStepByKey,
  type AreaFormErrors,
  type AreaFormValues,
  type IArea,
  type INode,
} from '../../../engine';
import { Button } from '../../../kit/button';
import { Modal } from '../../../kit/modal';
import { showReport } from '../../../kit/toast';
import { itemSlots } from '../item-slots/itemSlots';
import { OnboardingCard } from '../onboarding-card/OnboardingCard';
import { AreaChip } from './AreaChip';
import { AreaForm, EMPTY_AREA_FORM } from './AreaForm';

const RESET_DELAY_MS = 50;

export interface AreaDialogProps {
  open: boolean;
  onClose: () => void;
  /** The area the new one is connected to. */
  connectAreaId?: string | null;
  /** Prefilled name and items (the "Uncategorized" chooser's "Create area"). */
  initialName?: string;
  initialItems?: string[];
  /** Whether the "Create more areas" switch is offered. */
  offerMore?: boolean;
  onCreated?: (area: IArea) => void;
}

/**
 * The new-area dialog: the area form with its item picker. "Create" makes
 * the area and connects the chosen items; with "Create more areas" on the
 * dialog stays open with an empty form. Items added to the mind while it is
 * open (a new item made from its picker) join the selection.
 */
export function NewAreaDialog({
  open,
  onClose,
  connectAreaId,
  initialName = '',
  initialItems = [],
  offerMore = true,
  onCreated,
}: AreaDialogProps) {
  const modify = useKnowledgeBases().knowledgeBasePermission?.modify === true;
  const connectedArea = useArea(connectAreaId ?? null);
  const [values, setValues] = useState<AreaFormValues>({ ...EMPTY_AREA_FORM, name: initialName });
  const [errors, setErrors] = useState<AreaFormErrors>({});
  const [selected, setSelected] = useState<string[]>(initialItems);
  const [more, setMore] = useState(false);
  const [busy, setBusy] = useState(false);
  const [newItemName, setNewItemName] = useState<string | null>(null);

  // Items that appear while the dialog is open are chosen.
  const nodes = useNodes();
  const known = useRef<Set<string> | null>(null);
  useEffect(() => {
    if (!open) {
      known.current = null;
      return;
    }
    if (!known.current) {
      known.current = new Set(nodes.map((n) => n.id));
      return;
    }
    const added = nodes.filter((n) => !known.current!.has(n.id)).map((n) => n.id);
    for (const id of added) known.current.add(id);
    if (added.length > 0) setSelected((s) => [...s, ...added.filter((id) => !s.includes(id))]);
  }, [open, nodes]);

  const submit = async () => {
    if (busy) return;
    setBusy(true);
    const answer = await explorerOperations.submitAreaForm(values, selected, !!connectedArea, showReport);
    setBusy(false);
    if (!answer) return;
    if ('errors' in answer) {
      setErrors(answer.errors);
      return;
    }
    onCreated?.(answer.area);
    if (more) {
      setSelected([]);
      setTimeout(() => {
        setValues(EMPTY_AREA_FORM);
        setErrors({});
      }, RESET_DELAY_MS);
    } else {
      onClose();
    }
  };

  // Without the item screens, a new item from the picker is a note with that name.
  const NewItemDialog = itemSlots().NewItemDialog;
  const createItem = (name: string) => {
    if (NewItemDialog) {
      setNewItemName(name);
      return;
    }
    void nodeOperations.createNodeAndApplyAreas({ name }, connectedArea ? [connectedArea.id] : [], showReport);
  };

  // Beside a connected area's form, once: how areas relate.
  const relationsStep = useOnboardingStepByKey('AREA_RELATIONS_POPUP');
  const relations = connectedArea && relationsStep && !relationsStep.isCompleted && (
    <OnboardingCard
      step="AREA_RELATIONS_POPUP"
      title="Area relations"
      media={{ kind: 'video', src: '/video-onboarding-area-relations.webm', height: 141 }}
      button="Got It"
      closable={false}
      className="onboarding-card--flat"
      testId="area-relations-popup"
    >
      <p>
        Areas relate through connected items. If the same item appears in both Design and Hobby, those areas are
        related. To create a new related area, just choose at least one item that will connect it to the existing area.
      </p>
    </OnboardingCard>
  );

  const title = connectedArea ? (
    <>
      <AreaChip area={connectedArea} />
      <CaretRight size={14} />
      {t('area_dialog.title', 'New Area')}
    </>
  ) : (
    t('area_dialog.title', 'New Area')
  );

  return (
    <>
      <Modal
        open={open}
        onClose={onClose}
        title={title}
        testId="new-area-dialog"
        aside={relations || undefined}
        footer={
          <>
            <Button variant="secondary" onClick={onClose}>
              {t('common.cancel', 'Cancel')}
            </Button>
            <Button onClick={() => void submit()} loading={busy} disabled={!modify}>
              {t('area_dialog.create', 'Create')}
            </Button>
          </>
        }
      >
        <form
          onSubmit={(e) => {
            e.preventDefault();
            void submit();
          }}
        >
          <AreaForm
            values={values}
            onChange={setValues}
            errors={errors}
            selected={selected}
            onSelectedChange={(ids) => {
              setSelected(ids);
              if (errors.items && ids.length > 0) setErrors({ ...errors, items: undefined });
            }}
            connectedArea={connectedArea}
            editable={modify}
            onCreateItem={createItem}
            extra={
              offerMore && (
                <label className="area-form__more">
                  <input
                    type="checkbox"
                    role="switch"
                    checked={more}
                    disabled={!modify}
                    onChange={(e) => setMore(e.target.checked)}
                  />
                  {t('area_dialog.create_more', 'Create more areas')}
                </label>
              )
            }
          />
        </form>
      </Modal>
      {NewItemDialog && newItemName !== null && (
        <NewItemDialog
          open
          initialName={newItemName}
          connectedAreaId={connectedArea?.id ?? null}
          onCreated={(node: INode) => setSelected((s) => (s.includes(node.id) ? s : [...s, node.id]))}
          onClose={() => setNewItemName(null)}
        />
      )}
    </>
  );
}
