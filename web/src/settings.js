// The conversion settings of the settings panel and the command-line
// options they stand for. An empty field keeps the command line's default.

export const FIELDS = [
  { id: 'tempo', option: '-sq', label: 'Tempo (quarters a minute)', placeholder: '100', kind: 'int', min: 1, max: 65535 },
  { id: 'ticks', option: '-st', label: 'Ticks per quarter', placeholder: '2880', kind: 'int', min: 1, max: 32767 },
  { id: 'intensity', option: '-si', label: 'Intensity', placeholder: '0.8', kind: 'dec', min: 0, max: 1 },
  { id: 'normal', option: '-sf', label: 'Sounding: normal', placeholder: '0.8', kind: 'dec', min: 0, max: 4 },
  { id: 'staccato', option: '-ss', label: 'Sounding: staccato', placeholder: '0.5', kind: 'dec', min: 0, max: 4 },
  { id: 'slur', option: '-sl', label: 'Sounding: slur', placeholder: '1.0', kind: 'dec', min: 0, max: 4 },
  { id: 'tenuto', option: '-se', label: 'Sounding: tenuto', placeholder: '0.95', kind: 'dec', min: 0, max: 4 },
  { id: 'fermata', option: '-sr', label: 'Fermata factor', placeholder: '2.0', kind: 'dec', min: 0, max: 16 },
  { id: 'accent', option: '-sa', label: 'Accent factor', placeholder: '1.1', kind: 'dec', min: 0, max: 4 },
  { id: 'marcato', option: '-sz', label: 'Marcato factor', placeholder: '1.2', kind: 'dec', min: 0, max: 4 },
];

export const DEFAULT_SETTINGS = { format0: false, multiTempo: false, dynamics: '' };

// Dynamics are written one a line as "name value" (or "name,value").
export function parseDynamics(text) {
  const list = [];
  for (const line of String(text || '').split('\n')) {
    const m = /^\s*([^\s,]+)\s*[\s,]\s*([0-9]*\.?[0-9]+)\s*$/.exec(line);
    if (m) list.push([m[1], m[2]]);
  }
  return list;
}

export function toOptions(settings) {
  const options = [];
  if (settings.format0) options.push('-0');
  if (settings.multiTempo) options.push('-sm');
  for (const f of FIELDS) {
    const v = String(settings[f.id] ?? '').trim();
    if (v !== '') options.push(f.option + v);
  }
  for (const [name, value] of parseDynamics(settings.dynamics)) options.push(`-sd${name},${value}`);
  return options;
}
