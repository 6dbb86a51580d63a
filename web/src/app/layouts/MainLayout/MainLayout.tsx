import { useEffect, useRef, useState } from 'react';
import { matchPath, Outlet, useLocation, useParams, useSearchParams } from 'react-router';
import { Plus } from '@phosphor-icons/react';
import { openMindAtItem, syncKB, useKnowledgeBases } from '../../../engine';
import { Spinner } from '../../../kit/spinner';
import { LoadingExplorer } from '../../components/loading/LoadingExplorer';
import { LoadingLibrary } from '../../components/loading/LoadingLibrary';
import { LoadingQuillarion } from '../../components/loading/LoadingQuillarion';
import { HeaderSearch } from '../../components/search';
import { NewItemDialog } from '../../components/item';
import { MindSwitcher, RenameMindDialog } from '../../components/mind-switcher';
import { ChangePasswordDialog, DeleteMindDialog, SettingsDialog } from '../../components/settings';
import { syncActiveKB } from '../../extension/exchange';
import { NavigationColumn } from './NavigationColumn';
import { UserMenu } from './UserMenu';
import './MainLayout.css';

/** The placeholder for the path's screen while its mind is being opened. */
function LoadingContent({ pathname }: { pathname: string }) {
  if (pathname.includes('/library')) return <LoadingLibrary />;
  if (pathname.includes('/explorer')) return <LoadingExplorer />;
  if (pathname.includes('/quillarion')) return <LoadingQuillarion />;
  return (
    <div className="main-layout__spinner">
      <Spinner size={32} />
    </div>
  );
}

/** The item whose body the path's screen shows (the library's open item, the explorer's item sidebar), if any. */
function itemOfPath(pathname: string): string | undefined {
  const match = matchPath('/:slug/library/:nodeId', pathname) ?? matchPath('/:slug/explorer/:areaId/:nodeId', pathname);
  return match?.params.nodeId;
}

/**
 * The mind frame, the route ":slug" where the slug is a mind's id: it opens
 * that mind whenever the address names another, and lays out the header
 * above the navigation column and the screen. While the mind is being
 * opened the screen's place shows a loading placeholder.
 */
export function MainLayout() {
  const { slug = '' } = useParams();
  const { pathname } = useLocation();
  const { synchronizing, knowledgeBase } = useKnowledgeBases();
  const opened = useRef<string | null>(null);
  const [failed, setFailed] = useState<string | null>(null);
  // The screen is drawn once the address's mind is the open one (or could
  // not be opened). Until then the open mind may still be the previous one,
  // just deleted say, and a screen drawn now would read it with its token.
  const ready = !synchronizing && (knowledgeBase?.id === slug || failed === slug);

  useEffect(() => {
    if (!slug || slug === opened.current) return;
    opened.current = slug;
    // An address at an item has its body read while the mind opens.
    const item = itemOfPath(pathname);
    const opening = item ? openMindAtItem(slug, item) : syncKB(slug);
    // Once opened, the browser extension is told which mind is open.
    void opening.then((done) => {
      if (done) void syncActiveKB(slug);
      else setFailed(slug);
    });
  }, [slug, pathname]);

  return (
    <div className="main-layout">
      <header className="main-layout__header">
        {/* The search field takes its place between the mind switcher and
            "New item" as it joins the client. */}
        <div className="main-layout__header-start">
          <MindSwitcher />
          <HeaderSearch mindId={slug} />
          <NewItemButton />
        </div>
        <div className="main-layout__header-end">
          <UserMenu />
        </div>
      </header>
      <div className="main-layout__row">
        <NavigationColumn slug={slug} />
        <div className="main-layout__content">{ready ? <Outlet /> : <LoadingContent pathname={pathname} />}</div>
      </div>
      {ready && <NewItemDialog />}
      <SettingsDialog />
      <ChangePasswordDialog />
      <DeleteMindDialog />
      <RenameMindDialog />
    </div>
  );
}

/** The header's "New item": opens the new-item dialog over the current screen. */
function NewItemButton() {
  const [, setParams] = useSearchParams();
  return (
    <button
      type="button"
      className="item-new-button"
      onClick={() =>
        setParams((p) => {
          const next = new URLSearchParams(p);
          next.set('new', 'item');
          return next;
        })
      }
    >
      <Plus size={14} aria-hidden /> New item
    </button>
  );
}
