import type { ReactNode } from 'react';
import * as DropdownMenu from '@radix-ui/react-dropdown-menu';
import './Menu.css';

export interface MenuProps {
  /** The element that opens the menu; it must take a ref (a button). */
  trigger: ReactNode;
  children: ReactNode;
  /** Width of the menu in pixels. */
  width?: number;
  align?: 'start' | 'center' | 'end';
  onOpenChange?: (open: boolean) => void;
  className?: string;
}

/**
 * A menu that opens under its trigger: keyboard navigation, focus return,
 * and closing on Escape or a click outside come from the menu primitive.
 */
export function Menu({ trigger, children, width, align = 'end', onOpenChange, className }: MenuProps) {
  return (
    <DropdownMenu.Root onOpenChange={onOpenChange} modal={false}>
      <DropdownMenu.Trigger asChild>{trigger}</DropdownMenu.Trigger>
      <DropdownMenu.Portal>
        <DropdownMenu.Content
          className={className ? `kit-menu ${className}` : 'kit-menu'}
          align={align}
          sideOffset={8}
          style={width ? { width } : undefined}
        >
          {children}
        </DropdownMenu.Content>
      </DropdownMenu.Portal>
    </DropdownMenu.Root>
  );
}

export interface MenuItemProps {
  children: ReactNode;
  icon?: ReactNode;
  onSelect: () => void;
  disabled?: boolean;
}

/** One entry; choosing it (click or Enter) runs `onSelect` and closes the menu. */
export function MenuItem({ children, icon, onSelect, disabled }: MenuItemProps) {
  return (
    <DropdownMenu.Item className="kit-menu__item" onSelect={onSelect} disabled={disabled}>
      {icon}
      <span>{children}</span>
    </DropdownMenu.Item>
  );
}

/** A heading area of the menu that is not an entry. */
export function MenuLabel({ children }: { children: ReactNode }) {
  return <DropdownMenu.Label className="kit-menu__label">{children}</DropdownMenu.Label>;
}

export function MenuSeparator() {
  return <DropdownMenu.Separator className="kit-menu__separator" />;
}
