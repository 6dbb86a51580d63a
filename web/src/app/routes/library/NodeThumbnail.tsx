import { File, FileText, Image, LinkSimple, MusicNotes, VideoCamera } from '@phosphor-icons/react';
import { colorShade, type INode } from '../../../engine';

function KindIcon({ node, size }: { node: INode; size: number }) {
  switch (node.resource?.type) {
    case 'Image':
      return <Image size={size} weight="bold" />;
    case 'Video':
    case 'YoutubeLink':
      return <VideoCamera size={size} weight="bold" />;
    case 'Audio':
      return <MusicNotes size={size} weight="bold" />;
    case 'Link':
    case 'WikiLink':
    case 'EmbedReactSocial':
      return <LinkSimple size={size} weight="bold" />;
    case 'File':
    case 'PDF':
      return <File size={size} weight="bold" />;
    default:
      return <FileText size={size} weight="bold" />;
  }
}

/**
 * An item's thumbnail: its picture when it has one, else its kind's icon on
 * its colour. The picture's address goes to the image as an attribute only.
 */
export function NodeThumbnail({ node, size = 20, iconSize = 12 }: { node: INode; size?: number; iconSize?: number }) {
  if (node.thumbnail) {
    return (
      <img
        className="library-thumbnail library-thumbnail--picture"
        src={node.thumbnail}
        alt=""
        width={size}
        height={size}
        loading="lazy"
        draggable={false}
      />
    );
  }
  return (
    <span
      className="library-thumbnail"
      style={{
        width: size,
        height: size,
        background: colorShade(node.color, 'light'),
        color: colorShade(node.color, 'dark'),
      }}
      aria-hidden
    >
      <KindIcon node={node} size={iconSize} />
    </span>
  );
}
