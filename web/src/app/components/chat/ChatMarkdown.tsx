import type { MouseEvent } from 'react';
import Markdown, { type Components } from 'react-markdown';
import remarkBreaks from 'remark-breaks';
import { openLink } from '../../shell/openLink';

const remarkPlugins = [remarkBreaks];

// Links leave the client through the user's browser; the web view itself
// never navigates away from the chat.
const components: Components = {
  a: ({ href, children }) => {
    const open = (event: MouseEvent) => {
      event.preventDefault();
      if (href) openLink(href);
    };
    return (
      <a href={href || undefined} target="_blank" rel="noreferrer noopener" onClick={open}>
        {children}
      </a>
    );
  },
};

/**
 * An assistant text as CommonMark with single line breaks kept. Addresses
 * whose scheme is not http, https, irc, ircs, mailto or xmpp are dropped by
 * the renderer's default filter, and raw HTML in the text stays text: no
 * plugin that passes HTML through may be added here.
 */
export function ChatMarkdown({ text }: { text: string }) {
  return (
    <div className="chat-markdown">
      <Markdown remarkPlugins={remarkPlugins} components={components}>
        {text}
      </Markdown>
    </div>
  );
}
