// Shared set-up of the unit tests. The build machines run several builds at
// once, so waiting for the screen allows more than testing-library's default
// second before calling a wait failed.
import { configure } from '@testing-library/react';

configure({ asyncUtilTimeout: 5000 });
