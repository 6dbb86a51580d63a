import * as DropdownMenu from '@radix-ui/react-dropdown-menu';
import { CaretDown, DotsThree, Plus } from '@phosphor-icons/react';
import { useNavigate, useParams, useSearchParams } from 'react-router';
import { t, useMindSwitcherRows, useUser, type MindSwitcherRow } from '../../../engine';
import { SearchParamsType } from '../../router/queryKeys';
import { OnboardingMindVsArea } from '../onboarding/OnboardingMindVsArea';
import './MindSwitcher.css';

function Thumb({ src }: { src: string }) {
  return src ? <img className="mind-switcher__thumb" src={src} alt="" width={24} height={24} /> : null;
}

function Row({
  row,
  open,
  onOpen,
  onRename,
}: {
  row: MindSwitcherRow;
  open: boolean;
  onOpen: () => void;
  onRename: () => void;
}) {
  return (
    <div className="mind-switcher__row">
      <DropdownMenu.Item
        className="kit-menu__item mind-switcher__choice"
        data-current={open || undefined}
        onSelect={onOpen}
      >
        <Thumb src={row.thumbnail} />
        <span className="mind-switcher__name">{row.name}</span>
      </DropdownMenu.Item>
      {row.canRename && (
        <DropdownMenu.Sub>
          <DropdownMenu.SubTrigger
            className="mind-switcher__more"
            aria-label={`${t('common.mind_menu', 'Mind menu')} ${row.name}`}
          >
            <DotsThree size={18} weight="bold" aria-hidden />
          </DropdownMenu.SubTrigger>
          <DropdownMenu.Portal>
            <DropdownMenu.SubContent className="kit-menu" sideOffset={6}>
              <DropdownMenu.Item className="kit-menu__item" onSelect={onRename}>
                {t('common.rename', 'Rename')}
              </DropdownMenu.Item>
            </DropdownMenu.SubContent>
          </DropdownMenu.Portal>
        </DropdownMenu.Sub>
      )}
    </div>
  );
}

/**
 * The mind switcher of the header: the open mind's picture and name, and a
 * menu of every mind the user reaches, with "+" leading to the set-up of a
 * new one and "Rename" for the minds the user may rename.
 */
export function MindSwitcher() {
  const { slug = '' } = useParams();
  const { user } = useUser();
  const rows = useMindSwitcherRows(user?.id);
  const navigate = useNavigate();
  const [, setParams] = useSearchParams();
  const current = rows.find((row) => row.id === slug);

  const rename = (id: string) =>
    setParams(
      (params) => {
        params.set(SearchParamsType.EditKb, id);
        return params;
      },
      { replace: true },
    );

  return (
    <DropdownMenu.Root modal={false}>
      <DropdownMenu.Trigger asChild>
        <button type="button" className="mind-switcher__trigger" aria-label={t('common.your_minds', 'Your minds')}>
          {current && <Thumb src={current.thumbnail} />}
          <span className="mind-switcher__current" data-testid="mind-switcher-current">
            {current?.name ?? ''}
          </span>
          <CaretDown size={14} aria-hidden />
        </button>
      </DropdownMenu.Trigger>
      <DropdownMenu.Portal>
        <DropdownMenu.Content className="kit-menu mind-switcher__menu" align="start" sideOffset={8}>
          <div className="mind-switcher__head">
            <span>{t('common.your_minds', 'Your minds')}</span>
            <DropdownMenu.Item
              className="mind-switcher__create"
              aria-label={t('common.create_mind', 'Create mind')}
              title={t(
                'onboarding.mind_vs_area_hint',
                'Mind is a completely new workspace to store and organise your information. You will not be able to crosslink items between Minds.',
              )}
              onSelect={() => void navigate('/onboarding')}
            >
              <Plus size={16} aria-hidden />
            </DropdownMenu.Item>
          </div>
          <OnboardingMindVsArea />
          <div className="mind-switcher__rows">
            {rows.map((row) => (
              <Row
                key={row.id}
                row={row}
                open={row.id === slug}
                onOpen={() => {
                  if (row.id !== slug) void navigate(`/${row.id}/library`);
                }}
                onRename={() => rename(row.id)}
              />
            ))}
          </div>
        </DropdownMenu.Content>
      </DropdownMenu.Portal>
    </DropdownMenu.Root>
  );
}
