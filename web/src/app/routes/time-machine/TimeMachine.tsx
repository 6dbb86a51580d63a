import { ScreenPlaceholder } from '../../components/ScreenPlaceholder';

/** The steps of the transfer from the earlier data system, in order. */
export const TIME_MACHINE_STEPS = [
  'introduction',
  'convert-options',
  'select-domains',
  'name-your-mind',
  'transferring-domains',
  'finished',
] as const;

export type TimeMachineStep = (typeof TIME_MACHINE_STEPS)[number] | 'start';

/** "/time-machine" and its steps: the transfer from the earlier data system; not part of the client yet. */
export function TimeMachine({ step }: { step: TimeMachineStep }) {
  return <ScreenPlaceholder name={step === 'start' ? 'time-machine' : `time-machine-${step}`} />;
}
