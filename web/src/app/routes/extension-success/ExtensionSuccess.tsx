import { useEffect, useMemo, useState } from 'react';
import { CheckCircle } from '@phosphor-icons/react';
import { listKBs, t, useKnowledgeBases, type IKnowledgeBase } from '../../../engine';
import { syncActiveKB } from '../../extension/exchange';
import './ExtensionSuccess.css';

/**
 * The mind the extension should save into: the open one while it is still
 * among the user's minds, else the first, else none ("").
 */
export function extensionMindId(minds: readonly IKnowledgeBase[], open: IKnowledgeBase | undefined): string {
  if (open?.id && minds.some((mind) => mind.id === open.id)) return open.id;
  return minds[0]?.id ?? '';
}

/**
 * Confirms a sign-in that the browser extension asked for
 * ("/auth/extension-success"). It reads the user's minds and tells the
 * extension the one it is to save into, again whenever the open mind
 * changes.
 */
export function ExtensionSuccess() {
  const { knowledgeBases, knowledgeBase } = useKnowledgeBases();
  const [listed, setListed] = useState(false);
  useEffect(() => {
    void listKBs().then(() => setListed(true));
  }, []);
  const mindForExtension = useMemo(
    () => extensionMindId(knowledgeBases, knowledgeBase),
    [knowledgeBases, knowledgeBase],
  );
  useEffect(() => {
    if (listed) void syncActiveKB(mindForExtension);
  }, [listed, mindForExtension]);
  const abilities = [
    t('auth.extension_save_pages', 'Save entire web pages with a single click'),
    t('auth.extension_capture_parts', 'Select and capture specific parts of any webpage'),
    t('auth.extension_organize', 'Organize saved content into your Corvexa workspace'),
    t('auth.extension_access_anywhere', 'Access your saved items from anywhere'),
    t('auth.extension_context_menu', 'Right-click to quickly save content via the context menu'),
  ];
  return (
    <div className="extension-success" data-mind={mindForExtension}>
      <div className="extension-success__box extension-success__done">
        <CheckCircle size={32} weight="fill" className="extension-success__check" aria-hidden />
        <h1 className="extension-success__title">{t('auth.extension_logged_in', 'You are logged in')}</h1>
        <p className="extension-success__text">
          {t('auth.extension_close_window', 'You can now close this window and return to the extension')}
        </p>
      </div>
      <div className="extension-success__box">
        <h2 className="extension-success__heading">
          {t('auth.extension_what_you_can_do', "Here's what you can do with Corvexa extension:")}
        </h2>
        <ul className="extension-success__list">
          {abilities.map((ability) => (
            <li key={ability}>{ability}</li>
          ))}
        </ul>
      </div>
    </div>
  );
}
