// Imported first by main.tsx: module evaluation follows import order, so error
// reporting starts before any other client module runs.
import { initErrorReporting } from './app/telemetry/errorReporting';

initErrorReporting();
