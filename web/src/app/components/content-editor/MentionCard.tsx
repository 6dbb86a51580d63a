// The card of a mentioned item, shown below its chip while the pointer is
// on it: the library's card of the loaded item; nothing when the mind does
// not hold it. Made only while hovered, so a note full of mentions watches
// no item until one is pointed at.
import { useNode } from '../../../engine';
import { NodeCard } from '../../routes/library/NodeCard';
import '../../routes/library/Library.css';

export interface MentionCardProps {
  id: string;
  onOpen: () => void;
}

const nothing = () => undefined;

export function MentionCard({ id, onOpen }: MentionCardProps) {
  const node = useNode(id);
  if (!node) return null;
  return (
    <span className="ce-mention-card" contentEditable={false} data-testid="mention-card">
      <NodeCard node={node} canModify={false} onOpen={onOpen} onRemove={nothing} />
    </span>
  );
}
