import { useEffect, useRef, useState, type ReactNode } from 'react';
import { useNavigate } from 'react-router';
import {
  chooseConvertOption,
  dispatch,
  finishMigration,
  getKBStaticImages,
  getUserDomains,
  saveMindAndTransfer,
  t,
  toggleSelectAllDomains,
  uploadFile,
  useBusy,
  useDomainSelection,
  useKnowledgeBases,
  useMindNameError,
  useTimeMachine,
  useTransferCheck,
  useTransferProgress,
  watchTransfer,
} from '../../../engine';
import { Button } from '../../../kit/button';
import { showReport } from '../../../kit/toast';
import { LEGACY_APP_URL } from '../../config';
import { loadPage } from '../auth/pageLoad';
import './TimeMachine.css';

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

const base = '/time-machine';

/** "/time-machine" and its steps: the one-time transfer of the earlier system's domains. */
export function TimeMachine({ step }: { step: TimeMachineStep }) {
  const pages: Record<TimeMachineStep, ReactNode> = {
    start: <StartPage />,
    introduction: <IntroductionPage />,
    'convert-options': <ConvertOptionsPage />,
    'select-domains': <SelectDomainsPage />,
    'name-your-mind': <NameYourMindPage />,
    'transferring-domains': <TransferPage />,
    finished: <FinishedPage />,
  };
  return (
    <div className="time-machine" data-screen={step === 'start' ? 'time-machine' : `time-machine-${step}`}>
      {pages[step]}
    </div>
  );
}

function Card({ children, wide = false }: { children: ReactNode; wide?: boolean }) {
  return <section className={`time-machine__card${wide ? ' time-machine__card--wide' : ''}`}>{children}</section>;
}

function Choice({
  checked,
  title,
  text,
  onSelect,
}: {
  checked: boolean;
  title: string;
  text: ReactNode;
  onSelect: () => void;
}) {
  return (
    <button
      type="button"
      role="radio"
      aria-checked={checked}
      className={`time-machine__choice${checked ? ' time-machine__choice--checked' : ''}`}
      onClick={onSelect}
    >
      <span className="time-machine__radio" aria-hidden />
      <span className="time-machine__choice-body">
        <span className="time-machine__choice-title">{title}</span>
        <span className="time-machine__choice-text">{text}</span>
      </span>
    </button>
  );
}

function BackButton({ to, replace = false }: { to: string; replace?: boolean }) {
  const navigate = useNavigate();
  return (
    <Button variant="link" className="time-machine__back" onClick={() => void navigate(to, { replace })}>
      {t('common.back', 'Back')}
    </Button>
  );
}

// ---- start ----

function StartPage() {
  const navigate = useNavigate();
  const [useOld, setUseOld] = useState(true);
  const highlights: [string, string, string][] = [
    [
      'time_machine.enhanced_user_experience',
      'Enhanced User Experience',
      "We've fine-tuned every part of the app to make it more intuitive and responsive",
    ],
    [
      'time_machine.new_features',
      'New Features Built for You',
      'New tools and features that simplify complex tasks and help you organise and explore information more seamlessly',
    ],
    [
      'time_machine.fresh_look',
      'A Fresh, Modern Look',
      'Our new design is meant to feel light, refreshing, and inspiring every time you log in.',
    ],
  ];
  return (
    <div className="time-machine__split">
      <Card>
        <h1 className="time-machine__title">{t('time_machine.welcome', 'Welcome to Corvexa Beta')}</h1>
        <p className="time-machine__lead">{t('time_machine.thrilled', 'We’re thrilled to have you on board!')}</p>
        <p className="time-machine__lead">{t('time_machine.how_to_start', 'Now, how would you like to start?')}</p>
        <div className="time-machine__choices" role="radiogroup">
          <Choice
            checked={useOld}
            title={t('time_machine.use_old_data', 'Use Zelph data')}
            text={t('time_machine.use_old_data_text', "We'll transfer all your data from Zelph account")}
            onSelect={() => setUseOld(true)}
          />
          <Choice
            checked={!useOld}
            title={t('time_machine.start_from_scratch', 'Start from scratch')}
            text={
              <>
                {t('time_machine.still_available', "Don't worry, your Zelph data will still be available at")}{' '}
                <span className="time-machine__address">{LEGACY_APP_URL}</span>
              </>
            }
            onSelect={() => setUseOld(false)}
          />
        </div>
        <Button block onClick={() => void navigate(useOld ? `${base}/introduction` : '/quillarion-onboarding')}>
          {t('common.continue', 'Continue')}
        </Button>
      </Card>
      <aside className="time-machine__side">
        {highlights.map(([id, title, text]) => (
          <div key={id} className="time-machine__highlight">
            <h2>{t(id, title)}</h2>
            <p>{t(`${id}_text`, text)}</p>
          </div>
        ))}
      </aside>
    </div>
  );
}

// ---- introduction ----

function IntroductionPage() {
  const navigate = useNavigate();
  return (
    <Card>
      <h1 className="time-machine__title">{t('time_machine.new_data_system', 'New Data System')}</h1>
      <p className="time-machine__lead">
        {t(
          'time_machine.introducing',
          "We're introducing Minds and Areas to replace Domains, and Items to replace Nodes.",
        )}
      </p>
      <ul className="time-machine__terms">
        <li>
          <img src="/ic-time-machine-mind.svg" alt="" width={24} height={24} />
          <strong>{t('time_machine.mind', 'Mind')}</strong>{' '}
          {t('time_machine.mind_text', 'is a workspace for all your projects')}
        </li>
        <li>
          <img src="/ic-time-machine-areas.svg" alt="" width={24} height={24} />
          <strong>{t('time_machine.areas', 'Areas')}</strong>{' '}
          {t(
            'time_machine.areas_text',
            'are borad categories that you will use to organize and compile information in your Mind.',
          )}
        </li>
      </ul>
      <Button block onClick={() => void navigate(`${base}/convert-options`)}>
        {t('common.continue', 'Continue')}
      </Button>
    </Card>
  );
}

// ---- conversion options ----

function NoDomainsToast() {
  return (
    <div className="time-machine__toast">
      <span>{t('time_machine.no_domains', "You don't have any domain on Zelph")}</span>
      <Button variant="secondary" onClick={() => loadPage('/')}>
        {t('time_machine.back_to_corvexa', 'Back to Corvexa')}
      </Button>
    </div>
  );
}

function ConvertOptionsPage() {
  const navigate = useNavigate();
  const { mergeDomains } = useTimeMachine();
  const [merge, setMerge] = useState(mergeDomains);
  const [loadingDomains, setLoadingDomains] = useState(true);
  const [working, setWorking] = useState(false);
  useEffect(() => {
    void getUserDomains().then(() => setLoadingDomains(false));
  }, []);
  const next = async () => {
    setWorking(true);
    const r = await chooseConvertOption(merge);
    setWorking(false);
    if (r?.error) return showReport({ type: 'error', message: '', content: <NoDomainsToast /> });
    if (r?.route) void navigate(`${base}/${r.route}`);
  };
  return (
    <div className="time-machine__split">
      <Card>
        <BackButton to={base} />
        <h1 className="time-machine__title">{t('time_machine.new_data_system', 'New Data System')}</h1>
        <p className="time-machine__lead">
          {t('time_machine.convert_to', 'You can convert your Domains to')}{' '}
          <strong>{t('time_machine.areas', 'Areas')}</strong> {t('time_machine.store_in_one', 'and store them in one')}{' '}
          <strong>{t('time_machine.mind', 'Mind')}</strong>
          {t('time_machine.allowing_crosslink', ', allowing you to crosslink all items you create.')}
        </p>
        <p className="time-machine__lead">
          {t('time_machine.alternatively', 'Alternatively, you can convert Domains into separate')}
          <br />
          <strong>{t('time_machine.minds', 'Minds')}</strong>{' '}
          {t('time_machine.without_crosslinking', 'without cross-linking between them.')}
        </p>
        <div className="time-machine__choices" role="radiogroup">
          <Choice
            checked={merge}
            title={t('time_machine.bring_together', 'Bring things together')}
            text={t('time_machine.bring_together_text', 'Choose Domains to store in one Mind.')}
            onSelect={() => setMerge(true)}
          />
          <Choice
            checked={!merge}
            title={t('time_machine.stay_separated', 'Stay separated')}
            text={t('time_machine.stay_separated_text', 'Each Domain will become a Mind')}
            onSelect={() => setMerge(false)}
          />
        </div>
        <Button block loading={working || loadingDomains} onClick={() => void next()}>
          {t('common.continue', 'Continue')}
        </Button>
      </Card>
      <aside className="time-machine__side time-machine__side--picture">
        <img
          src={merge ? '/img-time-machine-combined.svg' : '/img-time-machine-separate.svg'}
          alt=""
          width={320}
          height={240}
        />
      </aside>
    </div>
  );
}

// ---- domain selection ----

function SelectDomainsPage() {
  const navigate = useNavigate();
  const { domains, selectedDomainUUIDs } = useTimeMachine();
  const selection = useDomainSelection();
  useEffect(() => {
    void getUserDomains();
  }, []);
  const selected = new Set(selectedDomainUUIDs.map(String));
  return (
    <Card>
      <BackButton to={`${base}/convert-options`} replace />
      <h1 className="time-machine__title">{t('time_machine.select_domains', 'Select domains')}</h1>
      <p className="time-machine__lead">
        {t('time_machine.select_domains_text', 'Select Domains to store in the same')}{' '}
        <strong>{t('time_machine.mind', 'Mind')}</strong>.
      </p>
      <div className="time-machine__list" role="listbox" aria-multiselectable>
        {domains.length === 0 ? (
          <p className="time-machine__empty">{t('time_machine.no_domains', "You don't have any domain on Zelph")}</p>
        ) : (
          <>
            <DomainRow
              name={t('time_machine.select_all', 'Select all')}
              checked={selection.allSelected}
              onToggle={() => void toggleSelectAllDomains()}
            />
            {domains.map((d) => (
              <DomainRow
                key={String(d.uuid)}
                name={d.name}
                checked={selected.has(String(d.uuid))}
                onToggle={() => dispatch('timeMachine/toggleSelectDomain', String(d.uuid))}
              />
            ))}
          </>
        )}
      </div>
      <Button block disabled={!selection.canContinue} onClick={() => void navigate(`${base}/name-your-mind`)}>
        {t('common.continue', 'Continue')}
      </Button>
    </Card>
  );
}

function DomainRow({ name, checked, onToggle }: { name: string; checked: boolean; onToggle: () => void }) {
  return (
    <button
      type="button"
      role="option"
      aria-selected={checked}
      className={`time-machine__row${checked ? ' time-machine__row--checked' : ''}`}
      onClick={onToggle}
    >
      <span className="time-machine__check" aria-hidden />
      <span>{name}</span>
    </button>
  );
}

// ---- naming ----

function NameYourMindPage() {
  const navigate = useNavigate();
  const { domains, selectedDomainUUIDs } = useTimeMachine();
  const { staticImages } = useKnowledgeBases();
  const queuing = useBusy('timeMachine');
  const [name, setName] = useState('');
  const [touched, setTouched] = useState(false);
  const [pickedPicture, setPicture] = useState<string>('');
  // The first stock picture until another is chosen.
  const picture = pickedPicture || staticImages[0] || '';
  const [tab, setTab] = useState<'thumbnails' | 'image'>('thumbnails');
  const [menuOpen, setMenuOpen] = useState(false);
  const [upload, setUpload] = useState<{ file: File; preview: string } | null>(null);
  const [saving, setSaving] = useState(false);
  const error = useMindNameError(name);
  const fileInput = useRef<HTMLInputElement>(null);

  useEffect(() => {
    void getKBStaticImages();
  }, []);
  useEffect(() => () => (upload ? URL.revokeObjectURL(upload.preview) : undefined), [upload]);

  const selected = new Set(selectedDomainUUIDs.map(String));
  const chosen = domains.filter((d) => selected.has(String(d.uuid)));
  const save = async () => {
    setTouched(true);
    if (error) return;
    setSaving(true);
    let thumbnail = picture;
    if (upload) {
      const stored = await uploadFile(upload.file);
      if (stored?.url) thumbnail = stored.url; // when the upload fails, the chosen picture stays
    }
    const r = await saveMindAndTransfer(name, thumbnail);
    setSaving(false);
    if (r?.route) void navigate(`${base}/${r.route}`);
  };

  return (
    <Card>
      <BackButton to={`${base}/select-domains`} replace />
      <h1 className="time-machine__title">{t('time_machine.name_your_mind', 'Name your mind')}</h1>
      <p className="time-machine__lead">{t('time_machine.rename_later', 'You can always rename it later')}</p>
      <div className="time-machine__picture">
        <button
          type="button"
          className="time-machine__picture-button"
          aria-haspopup="menu"
          aria-expanded={menuOpen}
          aria-label={t('time_machine.choose_picture', 'Choose a picture')}
          onClick={() => setMenuOpen((o) => !o)}
        >
          {upload || picture ? <img src={upload ? upload.preview : picture} alt="" width={40} height={40} /> : null}
        </button>
        {menuOpen ? (
          <div className="time-machine__picture-menu" role="menu">
            <div className="time-machine__tabs" role="tablist">
              <button
                type="button"
                role="tab"
                aria-selected={tab === 'thumbnails'}
                onClick={() => setTab('thumbnails')}
              >
                {t('time_machine.thumbnails', 'Thumbnails')}
              </button>
              <button type="button" role="tab" aria-selected={tab === 'image'} onClick={() => setTab('image')}>
                {t('time_machine.image', 'Image')}
              </button>
            </div>
            {tab === 'thumbnails' ? (
              <div className="time-machine__thumbnails">
                {staticImages.map((url) => (
                  <button
                    key={url}
                    type="button"
                    aria-pressed={!upload && url === picture}
                    onClick={() => {
                      setUpload(null);
                      setPicture(url);
                    }}
                  >
                    <img src={url} alt="" width={40} height={40} />
                  </button>
                ))}
              </div>
            ) : (
              <div className="time-machine__upload">
                <input
                  ref={fileInput}
                  type="file"
                  accept="image/jpeg,image/jpg,image/png"
                  onChange={(e) => {
                    const file = e.target.files?.[0];
                    if (file) setUpload({ file, preview: URL.createObjectURL(file) });
                  }}
                />
                {upload ? (
                  <Button variant="link" onClick={() => setUpload(null)}>
                    {t('time_machine.remove_image', 'Remove')}
                  </Button>
                ) : null}
              </div>
            )}
          </div>
        ) : null}
      </div>
      <label className="time-machine__field">
        <input
          value={name}
          placeholder={t('time_machine.name_placeholder', 'Name your mind')}
          aria-invalid={touched && !!error}
          onChange={(e) => setName(e.target.value)}
          onBlur={() => setTouched(true)}
        />
        {touched && error ? <span className="time-machine__error">{t('time_machine.minimum_3', error)}</span> : null}
      </label>
      <p className="time-machine__lead">
        {t('time_machine.you_are_merging', 'You are merging')} {chosen.length}{' '}
        {t('time_machine.minds_into_new', 'Minds into a new one.')}
      </p>
      <ul className="time-machine__list time-machine__list--read-only">
        {chosen.map((d) => (
          <li key={String(d.uuid)} className="time-machine__row">
            {d.name}
          </li>
        ))}
      </ul>
      <Button
        block
        loading={saving}
        disabled={chosen.length === 0 || saving || queuing.state}
        onClick={() => void save()}
      >
        {t('common.save', 'Save')}
      </Button>
    </Card>
  );
}

// ---- transfer ----

function TransferPage() {
  const navigate = useNavigate();
  const progress = useTransferProgress();
  const check = useTransferCheck();
  const follow = async () => {
    const r = await watchTransfer();
    if (r?.route) void navigate(`${base}/${r.route}`, { replace: true });
  };
  const started = useRef(false);
  useEffect(() => {
    if (started.current) return;
    started.current = true;
    void follow();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  return (
    <Card>
      <h1 className="time-machine__title">{t('time_machine.transferring', 'Transferring the data...')}</h1>
      <p className="time-machine__lead">
        {t('time_machine.making_sure', "We're making sure everything's is in place. Just a few minutes")}
      </p>
      <div
        className="time-machine__progress"
        role="progressbar"
        aria-valuemin={0}
        aria-valuemax={100}
        aria-valuenow={progress}
      >
        <span style={{ width: `${progress}%` }} />
      </div>
      {check === 'failed' ? (
        <div className="time-machine__check-failed" role="alert">
          <span>{t('time_machine.check_failed', "We couldn't check the transfer.")}</span>
          <Button variant="secondary" onClick={() => void follow()}>
            {t('time_machine.try_again', 'Try again')}
          </Button>
        </div>
      ) : null}
    </Card>
  );
}

// ---- end ----

function FinishedPage() {
  const [working, setWorking] = useState(false);
  const go = async () => {
    setWorking(true);
    const r = await finishMigration();
    loadPage(r?.reload ?? '/');
  };
  return (
    <Card>
      <h1 className="time-machine__title">{t('time_machine.all_set', 'You are all set')}</h1>
      <p className="time-machine__lead">
        {t('time_machine.now_using', 'You are now using')} <strong>{t('time_machine.minds', 'Minds')}</strong>{' '}
        {t('time_machine.instead_of_domains', 'instead of Domains.')}
      </p>
      <Button block loading={working} onClick={() => void go()}>
        {t('time_machine.go_to_corvexa', 'Go to Corvexa')}
      </Button>
    </Card>
  );
}
