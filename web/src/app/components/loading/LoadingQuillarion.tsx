import { Skeleton } from '../../../kit/skeleton';
import './LoadingQuillarion.css';

/** What an assistant page shows while its mind is being opened. */
export function LoadingQuillarion() {
  return (
    <div className="loading-quillarion" data-loading="quillarion">
      <Skeleton width={120} height={24} radius={12} />
      <Skeleton width="40%" height={28} />
      <Skeleton width="60%" height={18} />
      <div className="loading-quillarion__cards">
        {[0, 1, 2].map((i) => (
          <Skeleton key={i} height={240} radius={12} />
        ))}
      </div>
      <Skeleton className="loading-quillarion__input" height={48} radius={12} />
    </div>
  );
}
