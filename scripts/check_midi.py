"""Reads every .mid file in a directory with mido and fails on any it rejects."""
import pathlib
import sys

import mido


def main() -> int:
    folder = pathlib.Path(sys.argv[1])
    files = sorted(folder.glob("*.mid"))
    bad = 0
    for path in files:
        try:
            midi = mido.MidiFile(str(path), clip=False)
            for track in midi.tracks:
                if not track or track[-1].type != "end_of_track":
                    raise ValueError("track does not end with end_of_track")
        except Exception as error:  # any rejection counts
            print(f"mido rejects {path.name}: {error}")
            bad += 1
    print(f"mido: {len(files) - bad} of {len(files)} MIDI files read cleanly")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
