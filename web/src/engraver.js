// The engraver of the Score view, bundled on its own (score.js) and loaded
// the first time the view is opened, so that the page without it stays small.
import { OpenSheetMusicDisplay } from 'opensheetmusicdisplay';

window.tsnEngraver = { OpenSheetMusicDisplay };
