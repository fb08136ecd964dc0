// A tag's label in a small coloured chip.

const palette: Record<string, string> = {
  blue: 'bg-[#eff6ff] text-[#155dfc]',
  gray: 'bg-[#f3f4f6] text-[#4a5565]',
  purple: 'bg-[#faf5ff] text-[#9810fa]',
  green: 'bg-[#f0fdf4] text-[#00a544]',
};

type Props = {
  label: string;
  color: string;
  /** What an unknown colour gets: no colours of its own (the Topic page) or the gray pair. */
  fallback?: 'none' | 'gray';
  /** Text size and spacing; the calendar uses smaller chips than the feed. */
  className?: string;
};

export function TagChip({
  label,
  color,
  fallback = 'none',
  className = 'px-1.5 py-0.5 text-xs',
}: Props) {
  const colours = palette[color] ?? (fallback === 'gray' ? palette.gray : '');
  return (
    <span className={`inline-block rounded font-medium ${colours} ${className}`}>{label}</span>
  );
}
