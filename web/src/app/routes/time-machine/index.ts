export { TIME_MACHINE_STEPS, TimeMachine, type TimeMachineStep } from './TimeMachine';
