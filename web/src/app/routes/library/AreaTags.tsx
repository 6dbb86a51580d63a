import { useLayoutEffect, useRef, useState, type MouseEvent } from 'react';
import { Lightning, X } from '@phosphor-icons/react';
import {
  colorShade,
  decideAreaSuggestion,
  fitAreaTags,
  t,
  useLibraryAreaTags,
  type AreaTagFit,
  type LibraryAreaTag,
} from '../../../engine';
import { showReport } from '../../../kit/toast';

const COUNTER_WIDTH = 34;

function Tag({
  tag,
  nodeId,
  canModify,
  withRemove,
}: {
  tag: LibraryAreaTag;
  nodeId: string;
  canModify: boolean;
  withRemove?: boolean;
}) {
  const decide = (accept: boolean) => (event: MouseEvent) => {
    event.stopPropagation();
    if (!canModify || !tag.pending) return;
    void decideAreaSuggestion(tag.id, nodeId, accept, showReport);
  };
  return (
    <span
      className={tag.pending ? 'area-tag area-tag--pending' : 'area-tag'}
      data-area-id={tag.id}
      title={tag.name}
      onClick={tag.pending && canModify ? decide(true) : undefined}
      role={tag.pending && canModify ? 'button' : undefined}
    >
      {tag.pending ? (
        <Lightning size={10} weight="fill" className="area-tag__bolt" />
      ) : (
        <span className="area-tag__dot" style={{ background: colorShade(tag.color, 'normal') }} />
      )}
      <span className="area-tag__name">{tag.name}</span>
      {withRemove && tag.pending && canModify && (
        <button
          type="button"
          className="area-tag__remove"
          aria-label={t('library.reject_suggestion', 'Remove suggestion')}
          onClick={decide(false)}
        >
          <X size={10} />
        </button>
      )}
    </span>
  );
}

function Counter({
  tags,
  pending,
  nodeId,
  canModify,
}: {
  tags: LibraryAreaTag[];
  pending: boolean;
  nodeId: string;
  canModify: boolean;
}) {
  return (
    <span
      className={pending ? 'area-tag-counter area-tag-counter--pending' : 'area-tag-counter'}
      tabIndex={0}
      onClick={(e) => e.stopPropagation()}
    >
      +{tags.length}
      <span className="area-tag-counter__list" role="tooltip">
        {pending && (
          <>
            <strong>{t('library.smart_area_suggestions', 'Smart Area Suggestions')}</strong>
            <span className="area-tag-counter__hint">
              {t(
                'library.smart_area_suggestions_hint',
                "Click on the label to add it, or click the 'x' to remove it from the suggestions.",
              )}
            </span>
          </>
        )}
        <span className="area-tag-counter__tags">
          {tags.map((tag) => (
            <Tag key={tag.id} tag={tag} nodeId={nodeId} canModify={canModify} withRemove />
          ))}
        </span>
      </span>
    </span>
  );
}

/**
 * An item's area tags on one line: as many as fit, the hidden ones summed
 * up in "+n" counters (pending suggestions in a highlighted one of their
 * own), each listing its tags on hover.
 */
export function AreaTags({ nodeId, canModify }: { nodeId: string; canModify: boolean }) {
  const tags = useLibraryAreaTags(nodeId);
  const box = useRef<HTMLDivElement>(null);
  const measure = useRef<HTMLDivElement>(null);
  const [fit, setFit] = useState<AreaTagFit | null>(null);

  useLayoutEffect(() => {
    const element = box.current;
    if (!element) return;
    const layout = () => {
      const widths = [...(measure.current?.children ?? [])].map((c) => (c as HTMLElement).offsetWidth);
      const next = fitAreaTags(
        widths,
        tags.map((tag) => tag.pending),
        element.clientWidth,
        COUNTER_WIDTH,
      );
      setFit((prev) =>
        prev &&
        prev.shown === next.shown &&
        prev.hiddenApplied === next.hiddenApplied &&
        prev.hiddenPending === next.hiddenPending
          ? prev
          : next,
      );
    };
    layout();
    const observer = new ResizeObserver(layout);
    observer.observe(element);
    return () => observer.disconnect();
  }, [tags]);

  if (tags.length === 0) {
    return <div className="area-tags area-tags--none">{t('library.no_areas', 'No areas')}</div>;
  }
  const shown = fit ? tags.slice(0, fit.shown) : [];
  const hidden = fit ? tags.slice(fit.shown) : [];
  const hiddenApplied = hidden.filter((tag) => !tag.pending);
  const hiddenPending = hidden.filter((tag) => tag.pending);
  return (
    <div className="area-tags" ref={box}>
      <div className="area-tags__measure" ref={measure} aria-hidden>
        {tags.map((tag) => (
          <Tag key={tag.id} tag={tag} nodeId={nodeId} canModify={canModify} withRemove />
        ))}
      </div>
      {shown.map((tag) => (
        <Tag key={tag.id} tag={tag} nodeId={nodeId} canModify={canModify} withRemove />
      ))}
      {hiddenApplied.length > 0 && (
        <Counter tags={hiddenApplied} pending={false} nodeId={nodeId} canModify={canModify} />
      )}
      {hiddenPending.length > 0 && <Counter tags={hiddenPending} pending nodeId={nodeId} canModify={canModify} />}
    </div>
  );
}
