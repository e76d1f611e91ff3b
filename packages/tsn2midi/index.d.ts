/** The page's settings: `{ options: ["-sq120", ...] }` (the command line's
 * options) or named values such as `{ tempo: 120, ticks: 480, format0: true }`. */
export interface Settings {
  options?: string[];
  tempo?: number;
  ticks?: number;
  format0?: boolean;
  intensity?: number;
  [name: string]: unknown;
}

/** A message of the converter, at the place it names (line from 1; char as
 * the converter prints it: bytes of the line from 0 on line 1, from 1 after). */
export interface Message {
  line: number;
  char: number;
  severity: 'error' | 'warning' | 'info';
  message: string;
  /** The hint printed below the message, lines joined by "\n"; "" when none. */
  hint: string;
}

/** A note of the MIDI file and the text it came from. */
export interface Note {
  track: number;
  channel: number;
  key: number;
  velocity: number;
  /** Ticks of the note-on and of its note-off. */
  on: number;
  off: number;
  /** Byte offsets [begin, end) of the note's text in the score's UTF-8, or null. */
  src: [number, number] | null;
  line?: number;
  char?: number;
}

export interface Conversion {
  /** The converter's exit status: 0 converted, 1 failed. */
  status: number;
  /** The Standard MIDI File, or null when none was made. */
  midi: Uint8Array | null;
  messages: Message[];
  notes: Note[];
  /** What tsn2midi prints, and its log. */
  printed: string;
  log: string;
  division: number;
  format: number;
  tracks: { name: string; instrument: string; channel: number }[];
  tempos: { tick: number; usPerQuarter: number }[];
  timeSignatures: { tick: number; numerator: number; denominator: number }[];
  lengthTicks: number;
}

/** Converts a score as `tsn2midi` converts a file holding it. */
export function convert(score: string, settings?: Settings): Promise<Conversion>;
/** The score as MusicXML sheet music, as tsn2xml writes it. */
export function toMusicXml(score: string, settings?: Settings): Promise<{ xml?: string; warnings?: string[]; error?: string }>;
/** A MIDI file back to a score, as midi2tsn writes it. */
export function midiToTsn(bytes: Uint8Array | ArrayBuffer): Promise<{ status: number; text: string; message: string; warnings: string[] }>;
export function version(): Promise<string>;
/** The longest score converted, in bytes of UTF-8. */
export function scoreLimitBytes(): Promise<number>;
