export { AppLayout, setPanelWidth, type AppLayoutComponents, type AppLayoutProps } from './AppLayout';
export * from './panelRules';
