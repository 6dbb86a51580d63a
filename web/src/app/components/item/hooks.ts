import { useCallback, useEffect, useId, useState } from 'react';
import { useNavigate, useSearchParams } from 'react-router';
import {
  closeNodeView,
  nodeOperations,
  openNodeBody,
  t,
  useKnowledgeBases,
  type MessageCallback,
} from '../../../engine';
import { showReport, showReportLater } from './reports';
import { openLink } from '../../shell/openLink';
import { inPlacePath } from './links';

const report: MessageCallback = (r) => showReport(r);

/** Whether the open mind may be changed by this user (display only; the server checks). */
export function useCanModify(): boolean {
  return useKnowledgeBases().knowledgeBasePermission?.modify === true;
}

/**
 * The body of item `id`, read when the item changes (unless `paused`); the
 * engine drops an answer that comes after the view asked for another item.
 * An item that cannot be read sends the client to page-not-found.
 */
export function useNodeBody(id: string | undefined, paused = false) {
  const view = useId();
  const navigate = useNavigate();
  const [body, setBody] = useState<{ id: string; contents: unknown[] } | null>(null);
  useEffect(() => {
    if (!id || paused) return;
    let live = true;
    void openNodeBody(view, id, report).then((answer) => {
      if (!live || !answer || 'stale' in answer) return;
      if ('failed' in answer) {
        navigate('/page-not-found');
        return;
      }
      setBody({ id, contents: Array.isArray(answer.node.contents) ? answer.node.contents : [] });
    });
    return () => {
      live = false;
    };
  }, [id, paused, view, navigate]);
  useEffect(() => () => void closeNodeView(view), [view]);
  const contents = body && body.id === id ? body.contents : null;
  const save = useCallback(
    (value: unknown[]) => {
      if (!id) return;
      void nodeOperations.updateNodeField(id, { contents: value }, report);
    },
    [id],
  );
  return { contents, loading: contents === null, save };
}

/** Puts a link's address on the clipboard and says so. */
export function copyItemLink(url: string): void {
  void navigator.clipboard
    ?.writeText(url)
    .then(() => showReport({ type: 'success', message: 'Copied to clipboard' }))
    .catch(() => undefined);
}

/**
 * Tells of a picture the body refused, 200 ms later: the page by the
 * message key's text, the compact sidebar with its own words.
 */
export function rejectedPictureReporter(compact: boolean) {
  return (messageKey?: string) => {
    const message = compact
      ? 'File type does not supported'
      : messageKey
        ? t(messageKey, 'Unsupported file type')
        : 'Failed to upload file';
    showReportLater({ type: 'error', message });
  };
}

/** Opens a link of an item: in place for the client's own screens, else in the browser. */
export function useOpenItemLink(slug: string) {
  const navigate = useNavigate();
  return useCallback(
    (url: string) => {
      const path = inPlacePath(url, slug, window.location.origin);
      if (path) navigate(path);
      else openLink(url);
    },
    [navigate, slug],
  );
}

/** Opens what a mention names: items in the library, areas and labels in the explorer. */
export function useOpenMention(slug: string) {
  const navigate = useNavigate();
  return useCallback(
    (kind: 'node' | 'area' | 'label', id: string) => {
      if (kind === 'node') navigate(`/${slug}/library/${id}`);
      else if (kind === 'area') navigate(`/${slug}/explorer/${id}`);
      else navigate(`/${slug}/explorer`);
    },
    [navigate, slug],
  );
}

/** A query parameter's list ("a,b") and functions to add to it or remove parameters. */
export function useQueryFlag(name: string, value: string) {
  const [params, setParams] = useSearchParams();
  const isOn = (params.get(name) ?? '').split(',').includes(value);
  const open = useCallback(() => {
    setParams((p) => {
      const next = new URLSearchParams(p);
      next.set(name, value);
      return next;
    });
  }, [name, value, setParams]);
  const close = useCallback(
    (also: string[] = []) => {
      setParams(
        (p) => {
          const next = new URLSearchParams(p);
          for (const key of [name, ...also]) next.delete(key);
          return next;
        },
        { replace: true },
      );
    },
    [name, setParams],
  );
  return { isOn, open, close, params };
}

export { showReportLater };
