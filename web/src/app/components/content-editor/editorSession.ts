// One open editor's Slate instance with the document rules and paste
// installed, reading the host's latest options through the session, so
// the editor is made once and never re-created with new options.
import { createEditor, type Editor } from 'slate';
import { withHistory } from 'slate-history';
import { withReact } from 'slate-react';
import { withContentRules, type DeleteBackwardInfo } from './contentRules';
import { insertContentData } from './paste';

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
