import { useState } from 'react';
import { User } from '@phosphor-icons/react';
import './Avatar.css';

export interface AvatarProps {
  /** Address of the picture; without one (or when it fails to load) a person sign shows. */
  src?: string | null;
  size?: number;
  /** Spoken name of the picture; decorative without it. */
  alt?: string;
}

/** A round picture of a person, or a generic person sign. */
export function Avatar({ src, size = 32, alt }: AvatarProps) {
  const [failed, setFailed] = useState<string | null>(null);
  const showPicture = Boolean(src) && failed !== src;
  return (
    <span className="kit-avatar" style={{ width: size, height: size }}>
      {showPicture ? (
        <img src={src!} alt={alt ?? ''} width={size} height={size} onError={() => setFailed(src!)} />
      ) : (
        <User size={Math.round(size * 0.6)} aria-label={alt} aria-hidden={alt ? undefined : true} />
      )}
    </span>
  );
}
