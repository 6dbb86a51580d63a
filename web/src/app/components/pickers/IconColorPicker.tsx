import { useEffect, useRef, useState, type DragEvent } from 'react';
import * as Popover from '@radix-ui/react-popover';
import * as Tabs from '@radix-ui/react-tabs';
import { Check, Prohibit } from '@phosphor-icons/react';
import { colorShade, colors, t, usePickerIcons, type Color, type IconType } from '../../../engine';
import { IconGlyph } from './IconGlyph';
import { useModalContainer } from '../../../kit/modal';
import { ICON_PAGE, ICON_SEARCH_DELAY_MS, type IconColorPickerProps, type IconColorValue } from './types';
import './pickers.css';

/**
 * The round badge of an item or area: its picture when it has one, else its
 * icon in the dark shade of its colour on the light shade.
 */
export function IconBadge({ value, size = 40 }: { value: IconColorValue; size?: number }) {
  const color = value.color ?? 'accent';
  if (value.thumbnail) {
    return (
      <span className="icon-badge" style={{ width: size, height: size }}>
        <img src={value.thumbnail} alt="" width={size} height={size} />
      </span>
    );
  }
  return (
    <span
      className="icon-badge"
      style={{ width: size, height: size, background: colorShade(color, 'light') }}
      data-color={color}
      data-icon={value.icon ?? ''}
    >
      {value.icon && <IconGlyph name={value.icon} size={Math.round(size * 0.55)} color={colorShade(color, 'dark')} />}
    </span>
  );
}

/** The grid of icons, 300 more each time its end comes into view. */
function IconGrid({
  search,
  current,
  onPick,
}: {
  search: string;
  current: IconType | null;
  onPick: (icon: IconType) => void;
}) {
  const names = usePickerIcons(search);
  const [count, setCount] = useState(ICON_PAGE);
  const sentinel = useRef<HTMLDivElement>(null);
  const [countedFor, setCountedFor] = useState(search);
  // A new search starts again at one page.
  if (countedFor !== search) {
    setCountedFor(search);
    setCount(ICON_PAGE);
  }
  const paged = search === '';
  const shown = paged ? names.slice(0, count) : names;
  const more = paged && count < names.length;
  useEffect(() => {
    const target = sentinel.current;
    if (!target || !more) return;
    const observer = new IntersectionObserver(
      (entries) => {
        if (entries.some((e) => e.isIntersecting)) setCount((c) => c + ICON_PAGE);
      },
      { threshold: 0.1 },
    );
    observer.observe(target);
    return () => observer.disconnect();
  }, [more, count]);
  return (
    <div className="icon-grid" role="listbox" aria-label={t('picker.icons', 'Icons')} data-count={shown.length}>
      {shown.map((name) => (
        <button
          key={name}
          type="button"
          role="option"
          aria-selected={name === current}
          title={name}
          data-icon={name}
          className={name === current ? 'icon-grid__icon icon-grid__icon--current' : 'icon-grid__icon'}
          onClick={() => onPick(name)}
        >
          <IconGlyph name={name} size={22} />
        </button>
      ))}
      {more && <div ref={sentinel} className="icon-grid__sentinel" data-testid="icon-grid-sentinel" />}
    </div>
  );
}

/** The picker's panel: colours, icon search, "No icon" and the grid, and the optional tabs. */
export function IconColorPanel({ value, onColorChange, onIconChange, busy = false, tabs }: IconColorPickerProps) {
  const [typed, setTyped] = useState('');
  const [search, setSearch] = useState('');
  useEffect(() => {
    const timer = setTimeout(() => setSearch(typed.trim()), ICON_SEARCH_DELAY_MS);
    return () => clearTimeout(timer);
  }, [typed]);
  const pickColor = (c: Color) => {
    if (!busy) onColorChange(c);
  };
  const pickIcon = (icon: IconType | null) => {
    if (!busy) onIconChange(icon);
  };
  const current = value.color ?? null;

  const iconTab = (
    <div className="icon-panel">
      <div className="icon-panel__colors" role="radiogroup" aria-label={t('picker.colors', 'Colours')}>
        {colors().map((c) => (
          <button
            key={c}
            type="button"
            role="radio"
            aria-checked={c === current}
            aria-label={c}
            data-color={c}
            className="icon-panel__swatch"
            style={{
              background: colorShade(c, 'light'),
              boxShadow: c === current ? `0 0 0 2px #fff, 0 0 0 4px ${colorShade(c, 'normal')}` : undefined,
            }}
            onClick={() => pickColor(c)}
          >
            {c === current && <Check size={14} color={colorShade(c, 'dark')} weight="bold" />}
          </button>
        ))}
      </div>
      <input
        className="icon-panel__search"
        type="search"
        value={typed}
        placeholder={t('picker.search_icon', 'Search icon')}
        onChange={(e) => setTyped(e.target.value)}
        onKeyDown={(e) => e.stopPropagation()}
      />
      <button
        type="button"
        className={value.icon == null ? 'icon-panel__none icon-panel__none--current' : 'icon-panel__none'}
        onClick={() => pickIcon(null)}
      >
        <Prohibit size={20} weight="light" />
        {t('picker.no_icon', 'No icon')}
      </button>
      <IconGrid search={search} current={value.icon} onPick={pickIcon} />
    </div>
  );

  const enabled = ['icon', tabs?.image && 'image', tabs?.thumbnails && 'thumbnails'].filter(Boolean) as string[];
  if (enabled.length === 1) return iconTab;
  return (
    <Tabs.Root defaultValue="icon" className="icon-panel__tabs">
      <Tabs.List className="icon-panel__tab-list">
        <Tabs.Trigger value="icon">{t('picker.icon', 'Icon')}</Tabs.Trigger>
        {tabs?.image && <Tabs.Trigger value="image">{t('picker.image', 'Image')}</Tabs.Trigger>}
        {tabs?.thumbnails && <Tabs.Trigger value="thumbnails">{t('picker.thumbnails', 'Thumbnails')}</Tabs.Trigger>}
      </Tabs.List>
      <Tabs.Content value="icon">{iconTab}</Tabs.Content>
      {tabs?.image && (
        <Tabs.Content value="image">
          <ImageDrop onFile={(f) => !busy && tabs.image?.onFile(f)} />
        </Tabs.Content>
      )}
      {tabs?.thumbnails && (
        <Tabs.Content value="thumbnails" className="icon-panel__thumbnails">
          {tabs.thumbnails.pictures.map((url) => (
            <button key={url} type="button" onClick={() => !busy && tabs.thumbnails?.onPick(url)}>
              <img src={url} alt="" width={64} height={64} />
            </button>
          ))}
        </Tabs.Content>
      )}
    </Tabs.Root>
  );
}

const PICTURE_TYPES = ['image/jpeg', 'image/jpg', 'image/png'];

function ImageDrop({ onFile }: { onFile: (file: File) => void }) {
  const take = (files: FileList | null) => {
    const file = files?.[0];
    if (file && PICTURE_TYPES.includes(file.type)) onFile(file);
  };
  return (
    <label
      className="icon-panel__drop"
      onDragOver={(e: DragEvent) => e.preventDefault()}
      onDrop={(e: DragEvent) => {
        e.preventDefault();
        take(e.dataTransfer.files);
      }}
    >
      {t('picker.drop_file', 'Drop your file here (JPEG, JPG, PNG)')}
      <input type="file" accept=".jpg,.jpeg,.png,image/jpeg,image/png" hidden onChange={(e) => take(e.target.files)} />
    </label>
  );
}

/**
 * The badge that opens the icon-and-colour picker. Without `editable` it is
 * only the badge.
 */
export function IconColorPicker(props: IconColorPickerProps) {
  const { value, editable = true, size = 40, label } = props;
  const container = useModalContainer();
  if (!editable) return <IconBadge value={value} size={size} />;
  return (
    <Popover.Root>
      <Popover.Trigger asChild>
        <button
          type="button"
          className="icon-badge-button"
          aria-label={label ?? t('picker.choose', 'Choose icon and colour')}
          data-testid="icon-color-badge"
        >
          <IconBadge value={value} size={size} />
        </button>
      </Popover.Trigger>
      <Popover.Portal container={container}>
        <Popover.Content
          className="icon-popover"
          side="bottom"
          align="start"
          sideOffset={6}
          data-testid="icon-color-picker"
        >
          <IconColorPanel {...props} />
        </Popover.Content>
      </Popover.Portal>
    </Popover.Root>
  );
}
