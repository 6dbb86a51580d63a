import type { CSSProperties } from 'react';
import './Skeleton.css';

export interface SkeletonProps {
  width?: number | string;
  height?: number | string;
  /** Corner radius in pixels; 6 by default. */
  radius?: number;
  className?: string;
  style?: CSSProperties;
}

/** A pulsing grey block that stands for content still loading. */
export function Skeleton({ width = '100%', height = 16, radius = 6, className, style }: SkeletonProps) {
  return (
    <span
      className={className ? `kit-skeleton ${className}` : 'kit-skeleton'}
      style={{ width, height, borderRadius: radius, ...style }}
      aria-hidden
    />
  );
}
