import { useCallback, useEffect, useLayoutEffect, useRef, useState, type PointerEvent, type ReactNode } from 'react';
import { CaretDoubleRight, SidebarSimple } from '@phosphor-icons/react';
import { dispatch, t, useTheme } from '../../../engine';
import {
  COLLAPSED_RIGHT_WIDTH,
  COLLAPSED_WIDTH,
  DEFAULT_PANEL_WIDTH,
  FLOAT_DELAY_MS,
  FLOATING_WIDTH,
  dragEndWidth,
  dragWidth,
  isCollapsed,
  panelsWithoutRoom,
  type Side,
} from './panelRules';
import './AppLayout.css';

export interface AppLayoutComponents {
  left?: ReactNode;
  center?: ReactNode;
  right?: ReactNode;
  /** Shown in the centre instead of `center` while the `empty` flag is set. */
  empty?: ReactNode;
}

export interface AppLayoutProps {
  components: AppLayoutComponents;
  empty?: boolean;
  /** Extra style classes of the frame, the centre and the right panel's show button. */
  className?: string;
  centerClassName?: string;
  showButtonClassName?: string;
}

/**
 * Stores a panel's width, which persists with the theme, and marks the open
 * mind's maps for a redraw so that they fit the new room.
 */
export function setPanelWidth(side: Side, width: number): void {
  dispatch(side === 'left' ? 'theme/setLeftWidth' : 'theme/setRightWidth', width);
  dispatch('knowledgeBases/setLastUpdate', Date.now());
}

interface Drag {
  side: Side;
  pointerId: number;
  startX: number;
  startWidth: number;
  frameWidth: number;
  width: number;
}

/**
 * Three columns: an optional left panel, the centre, and an optional right
 * panel. Each panel is resized by dragging its inner edge; dragging it
 * narrower than half the minimum collapses it. A collapsed left panel keeps
 * a strip with an expand button; a collapsed right panel leaves a show
 * button in the centre's corner. Resting the pointer on a collapsed panel's
 * strip floats the panel over the page until the overlay is clicked.
 */
/** The button that collapses or expands the right panel. */
function PanelToggle({ label, onClick }: { label: string; onClick: () => void }) {
  return (
    <button type="button" className="app-layout__panel-toggle" aria-label={label} title={label} onClick={onClick}>
      <SidebarSimple size={20} mirrored aria-hidden />
    </button>
  );
}

export function AppLayout({
  components,
  empty = false,
  className,
  centerClassName,
  showButtonClassName,
}: AppLayoutProps) {
  const theme = useTheme();
  const frame = useRef<HTMLDivElement>(null);
  const [drag, setDrag] = useState<Drag | null>(null);
  const [floating, setFloating] = useState<Side | null>(null);
  const [frameBox, setFrameBox] = useState<{ left: number; right: number } | null>(null);
  const hoverTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const hasLeft = components.left !== undefined;
  const hasRight = components.right !== undefined;
  const leftWidth = drag?.side === 'left' ? drag.width : theme.leftWidth;
  const rightWidth = drag?.side === 'right' ? drag.width : theme.rightWidth;
  // The layout's own width, followed as the window changes: panels without
  // room for themselves and the centre are shown collapsed.
  const [frameWidth, setFrameWidth] = useState(0);
  useLayoutEffect(() => {
    const element = frame.current;
    if (!element) return;
    const measure = () => setFrameWidth(element.getBoundingClientRect().width);
    measure();
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    return () => observer.disconnect();
  }, []);
  const noRoom = drag
    ? { left: false, right: false }
    : panelsWithoutRoom(hasLeft ? leftWidth : null, hasRight ? rightWidth : null, frameWidth);
  const leftCollapsed = isCollapsed(leftWidth) || noRoom.left;
  const rightCollapsed = isCollapsed(rightWidth) || noRoom.right;

  const cancelHover = useCallback(() => {
    if (hoverTimer.current !== null) clearTimeout(hoverTimer.current);
    hoverTimer.current = null;
  }, []);
  useEffect(() => cancelHover, [cancelHover]);

  // A panel that is no longer collapsed does not float (adjusted while
  // rendering, so no frame shows it floating open).
  if ((floating === 'left' && !leftCollapsed) || (floating === 'right' && !rightCollapsed)) setFloating(null);

  const startHover = (side: Side) => {
    cancelHover();
    hoverTimer.current = setTimeout(() => {
      hoverTimer.current = null;
      const box = frame.current?.getBoundingClientRect();
      setFrameBox(box ? { left: box.left, right: window.innerWidth - box.right } : null);
      setFloating(side);
    }, FLOAT_DELAY_MS);
  };

  const expand = (side: Side) => {
    cancelHover();
    // Without room beside the centre, the panel opens floating over it.
    const opened = { left: leftWidth, right: rightWidth, [side]: DEFAULT_PANEL_WIDTH };
    const crowded = panelsWithoutRoom(hasLeft ? opened.left : null, hasRight ? opened.right : null, frameWidth);
    if (crowded[side]) {
      const box = frame.current?.getBoundingClientRect();
      setFrameBox(box ? { left: box.left, right: window.innerWidth - box.right } : null);
      setFloating(side);
      return;
    }
    setFloating(null);
    setPanelWidth(side, DEFAULT_PANEL_WIDTH);
  };

  const onHandleDown = (side: Side) => (event: PointerEvent<HTMLDivElement>) => {
    if (event.button !== 0) return;
    event.preventDefault();
    event.currentTarget.setPointerCapture(event.pointerId);
    const startWidth = side === 'left' ? theme.leftWidth : theme.rightWidth;
    setDrag({
      side,
      pointerId: event.pointerId,
      startX: event.clientX,
      startWidth,
      frameWidth: frame.current?.getBoundingClientRect().width ?? window.innerWidth,
      width: startWidth,
    });
  };

  const growthOf = (current: Drag, clientX: number) =>
    current.side === 'left' ? clientX - current.startX : current.startX - clientX;

  const onHandleMove = (event: PointerEvent<HTMLDivElement>) => {
    if (!drag || event.pointerId !== drag.pointerId) return;
    const width = dragWidth(drag.side, drag.startWidth, growthOf(drag, event.clientX), drag.frameWidth);
    if (width !== drag.width) setDrag({ ...drag, width });
  };

  const onHandleUp = (event: PointerEvent<HTMLDivElement>) => {
    if (!drag || event.pointerId !== drag.pointerId) return;
    const width = dragEndWidth(drag.side, drag.startWidth, growthOf(drag, event.clientX), drag.frameWidth);
    setDrag(null);
    if (width !== drag.startWidth) setPanelWidth(drag.side, width);
  };

  const handle = (side: Side) => (
    <div
      className={`app-layout__handle app-layout__handle--${side}`}
      role="separator"
      aria-orientation="vertical"
      aria-label={t('layout.resize_panel', 'Resize panel')}
      onPointerDown={onHandleDown(side)}
      onPointerMove={onHandleMove}
      onPointerUp={onHandleUp}
      onPointerCancel={() => setDrag(null)}
    />
  );

  const classes = ['app-layout'];
  if (drag) classes.push('app-layout--dragging');
  if (className) classes.push(className);

  return (
    <div className={classes.join(' ')} ref={frame}>
      {hasLeft && (
        <aside
          className={`app-layout__panel app-layout__panel--left${leftCollapsed ? ' is-collapsed' : ''}`}
          style={{ width: leftCollapsed ? COLLAPSED_WIDTH : leftWidth }}
          data-panel="left"
        >
          {leftCollapsed && (
            <div
              className={`app-layout__strip${floating === 'left' ? ' is-floating' : ''}`}
              data-strip="left"
              onPointerEnter={() => startHover('left')}
              onPointerLeave={cancelHover}
            >
              <button
                type="button"
                className="app-layout__expand"
                aria-label={t('layout.expand_panel', 'Expand panel')}
                title={t('layout.expand_panel', 'Expand panel')}
                onClick={() => expand('left')}
              >
                <CaretDoubleRight size={16} aria-hidden />
              </button>
            </div>
          )}
          {(!leftCollapsed || (noRoom.left && floating !== 'left')) && (
            <div className="app-layout__panel-body" hidden={leftCollapsed}>
              {components.left}
            </div>
          )}
          {!leftCollapsed && handle('left')}
        </aside>
      )}

      <section className={centerClassName ? `app-layout__center ${centerClassName}` : 'app-layout__center'}>
        {empty ? components.empty : components.center}
        {hasRight && rightCollapsed && (
          <button
            type="button"
            className={showButtonClassName ? `app-layout__show ${showButtonClassName}` : 'app-layout__show'}
            aria-label={t('layout.show_panel', 'Show panel')}
            title={t('layout.show_panel', 'Show panel')}
            onClick={() => expand('right')}
          >
            <SidebarSimple size={20} mirrored aria-hidden />
          </button>
        )}
      </section>

      {hasRight && (
        <aside
          className={`app-layout__panel app-layout__panel--right${rightCollapsed ? ' is-collapsed' : ''}`}
          style={{ width: rightCollapsed ? COLLAPSED_RIGHT_WIDTH : rightWidth }}
          data-panel="right"
        >
          {rightCollapsed && (
            <div
              className={`app-layout__strip app-layout__strip--right${floating === 'right' ? ' is-floating' : ''}`}
              data-strip="right"
              onPointerEnter={() => startHover('right')}
              onPointerLeave={cancelHover}
            />
          )}
          {/* Put aside only for want of room, the body stays where it is,
              hidden, so what it holds (an open confirmation, a half-typed
              text) survives until there is room again. */}
          {(!rightCollapsed || (noRoom.right && floating !== 'right')) && (
            <div className="app-layout__panel-body" hidden={rightCollapsed}>
              {components.right}
            </div>
          )}
          {!rightCollapsed && (
            <PanelToggle
              label={t('layout.collapse_panel', 'Collapse panel')}
              onClick={() => setPanelWidth('right', COLLAPSED_RIGHT_WIDTH)}
            />
          )}
          {!rightCollapsed && handle('right')}
        </aside>
      )}

      {floating && (
        <>
          <div className="app-layout__overlay" data-overlay onClick={() => setFloating(null)} />
          <aside
            className={`app-layout__floating app-layout__floating--${floating}`}
            data-floating={floating}
            style={
              floating === 'left'
                ? { left: (frameBox?.left ?? 0) + COLLAPSED_WIDTH, width: FLOATING_WIDTH }
                : { right: frameBox?.right ?? 0, width: FLOATING_WIDTH }
            }
          >
            <div className="app-layout__panel-body">{floating === 'left' ? components.left : components.right}</div>
            {floating === 'right' && (
              <PanelToggle label={t('layout.expand_panel', 'Expand panel')} onClick={() => expand('right')} />
            )}
          </aside>
        </>
      )}
    </div>
  );
}
