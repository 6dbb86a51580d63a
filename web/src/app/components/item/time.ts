const two = (n: number) => String(n).padStart(2, '0');

/** A time as dd.MM.yyyy HH:mm:ss in the page's time zone; empty for none. */
export function formatStamp(time: string | number | undefined | null): string {
  if (time === undefined || time === null || time === '') return '';
  const d = new Date(time);
  if (Number.isNaN(d.getTime())) return '';
  return `${two(d.getDate())}.${two(d.getMonth() + 1)}.${d.getFullYear()} ${two(d.getHours())}:${two(
    d.getMinutes(),
  )}:${two(d.getSeconds())}`;
}
