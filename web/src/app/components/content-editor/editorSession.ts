// One open editor's Slate instance with the document rules and paste
// installed, reading the host's latest options through the session, so
// the editor is made once and never re-created with new options.
import { createEditor, Editor } from 'slate';
import { withHistory } from 'slate-history';
import { withReact } from 'slate-react';
import { withContentRules, type DeleteBackwardInfo } from './contentRules';
import { insertContentData } from './paste';

// A hundred blocks a chunk: small enough that one off-screen chunk is
// cheap to skip and a changed one cheap to redraw.
const CHUNK_SIZE = 100;

export interface SessionOptions {
  onDeleteBackward?: (info: DeleteBackwardInfo) => void;
  onPasteSingleLink?: (url: string) => void;
  disablePasteLinkAsResource?: boolean;
  insertResource?: (url: string) => void;
}

export class EditorSession {
  readonly editor: Editor;
  private options: SessionOptions = {};

  constructor() {
    this.editor = withContentRules(withHistory(withReact(createEditor(), 'x-corvexa-fragment')), {
      onDeleteBackward: (info) => this.options.onDeleteBackward?.(info),
    });
    // The top level is drawn in chunks: an edit re-renders its own chunk
    // only, not every block of a long note, and chunks out of view are not
    // laid out (see renderChunk).
    this.editor.getChunkSize = (node) => (Editor.isEditor(node) ? CHUNK_SIZE : null);
    this.editor.insertData = (data) =>
      insertContentData(this.editor, data, {
        onPasteSingleLink: this.options.onPasteSingleLink,
        disablePasteLinkAsResource: this.options.disablePasteLinkAsResource,
        insertResource: (url) => this.options.insertResource?.(url),
      });
  }

  setOptions(options: SessionOptions): void {
    this.options = options;
  }
}
