import { DownloadSimple, FilePdf } from '@phosphor-icons/react';
import type { INode } from '../../../engine';
import { openLink } from '../../shell/openLink';
import { isOpenableUrl, siteIconOf, socialEmbedOf, videoPlayerOf } from './links';
import { PdfFirstPage } from './PdfFirstPage';

type Size = 'large' | 'small';

interface LinkData {
  title?: string;
  description?: string;
  'og:description'?: string;
  favicons?: { href?: string }[];
}

const safe = (url: string | undefined | null) => (url && isOpenableUrl(url) ? url : undefined);

/** The link preview: picture, site icon with name and description, the address; "Download" for files. */
function LinkPreview({ node, size, isFile }: { node: INode; size: Size; isFile: boolean }) {
  const resource = node.resource ?? {};
  const url = resource.url ?? '';
  const data = ((node as { data?: LinkData }).data ?? (resource as { data?: LinkData }).data ?? {}) as LinkData;
  const picture = safe(resource.previewUrl);
  const icon = siteIconOf(data.favicons, url) ?? undefined;
  const description = node.description || data['og:description'] || '';
  const download = isFile ? (
    <button
      type="button"
      className="item-button item-preview__download"
      onClick={(e) => {
        e.stopPropagation();
        openLink(url);
      }}
    >
      <DownloadSimple size={14} aria-hidden /> Download
    </button>
  ) : null;
  return (
    <div className={`item-preview__link item-preview__link--${size}`} data-testid="link-preview">
      {picture && <img className="item-preview__picture" src={picture} alt="" />}
      {size === 'large' && (
        <div className="item-preview__line">
          {icon && <img className="item-preview__icon" src={icon} alt="" />}
          <span className="item-preview__name">{node.name}</span>
        </div>
      )}
      {size === 'large' && description && <div className="item-preview__description">{description}</div>}
      <div className="item-preview__line item-preview__url">
        {icon && <img className="item-preview__icon" src={icon} alt="" />}
        <span>{url}</span>
      </div>
      {download}
    </div>
  );
}

/**
 * A resource shown by its type: players for video, audio and YouTube or
 * Vimeo links, the picture of an image, a PDF's title with its download, the
 * link preview for pages and files; an item without a resource its thumbnail
 * and description. At most 562 pixels wide.
 */
export function ResourcePreview({ node, size = 'large', onOpen }: { node: INode; size?: Size; onOpen?: () => void }) {
  const resource = node.resource;
  const url = resource?.url ?? '';
  const type = resource?.type as string | undefined;
  let body;
  switch (type) {
    case 'YoutubeLink': {
      const player = videoPlayerOf(url);
      body = player ? (
        <iframe
          className="item-preview__player"
          src={player}
          title={node.name}
          height={300}
          sandbox="allow-scripts allow-same-origin allow-presentation"
          referrerPolicy="strict-origin-when-cross-origin"
          allow="encrypted-media; picture-in-picture; fullscreen"
          data-testid="video-player"
        />
      ) : null;
      break;
    }
    case 'EmbedReactSocial': {
      // The post framed from its service by the id checked in its address;
      // the frame keeps clicks to itself. Other addresses get the link preview.
      const embed = socialEmbedOf(url);
      body = embed ? (
        <iframe
          className="item-preview__player item-preview__embed"
          src={embed.src}
          title={node.name}
          height={size === 'small' ? 165 : embed.service === 'youtube' ? 300 : 480}
          sandbox="allow-scripts allow-same-origin allow-presentation allow-popups"
          referrerPolicy="strict-origin-when-cross-origin"
          loading="lazy"
          onClick={(e) => e.stopPropagation()}
          data-testid={embed.service === 'youtube' ? 'video-player' : 'social-embed'}
        />
      ) : (
        <LinkPreview node={node} size={size} isFile={false} />
      );
      break;
    }
    case 'Image':
      body = safe(url) ? <img className="item-preview__image" src={url} alt="" /> : null;
      break;
    case 'Video':
      body = safe(url) ? (
        <video
          className="item-preview__media"
          src={url}
          controls
          preload="metadata"
          onClick={(e) => e.stopPropagation()}
          data-testid="video"
        />
      ) : null;
      break;
    case 'Audio':
      body = safe(url) ? (
        <audio
          className="item-preview__media"
          src={url}
          controls
          preload="metadata"
          onClick={(e) => e.stopPropagation()}
          data-testid="audio"
        />
      ) : null;
      break;
    case 'PDF':
      body = (
        <div className="item-preview__pdf" data-testid="pdf-preview">
          {size === 'large' && safe(url) && <PdfFirstPage key={url} url={url} />}
          <FilePdf size={28} aria-hidden />
          <span className="item-preview__name">{resource?.linkPreviewData?.title || node.name}</span>
          <button
            type="button"
            className="item-button"
            aria-label="Download"
            onClick={(e) => {
              e.stopPropagation();
              openLink(url);
            }}
          >
            <DownloadSimple size={14} aria-hidden />
          </button>
        </div>
      );
      break;
    case 'File':
    case 'WikiLink':
    case 'Link':
      body = <LinkPreview node={node} size={size} isFile={type === 'File'} />;
      break;
    default:
      body = (
        <div className="item-preview__other">
          {safe(node.thumbnail) && <img className="item-preview__thumb" src={node.thumbnail!} alt="" />}
          {node.description && <div className="item-preview__description">{node.description}</div>}
        </div>
      );
  }
  return (
    <div
      className={`item-preview item-preview--${size}`}
      data-testid="resource-preview"
      onClick={onOpen}
      role={onOpen ? 'link' : undefined}
    >
      {body}
    </div>
  );
}
