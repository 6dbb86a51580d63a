/** A time as the conversation list shows it, in local time: d.MM.yyyy ("3.01.2027"). */
export function dayMonthYear(time: string | number | Date): string {
  const d = time instanceof Date ? time : new Date(time);
  if (Number.isNaN(d.getTime())) return '';
  return `${d.getDate()}.${String(d.getMonth() + 1).padStart(2, '0')}.${d.getFullYear()}`;
}
