import { useEffect, useState } from 'react';
import { useNavigate, useParams } from 'react-router';
import { CalendarBlank, ChatsCircle, ChatCircleText, MagnifyingGlass, Plus, X } from '@phosphor-icons/react';
import { getConversations, t, useFilteredConversations, useQuillarionBusy } from '../../../engine';
import { Skeleton } from '../../../kit/skeleton';
import { dayMonthYear } from './dates';

/**
 * The left pane of the assistant page: the user's conversations in this
 * mind, with a search over their titles and the "New chat" button. The list
 * is reloaded whenever it is shown.
 */
export function ConversationList() {
  const { slug = '', conversationId } = useParams();
  const navigate = useNavigate();
  const [search, setSearch] = useState('');
  const [loaded, setLoaded] = useState(false);
  const conversations = useFilteredConversations(search);
  const busy = useQuillarionBusy();
  const loading = busy.state && busy.type === 'get_conversations';

  useEffect(() => {
    // Unless a load is already running.
    if (busy.state && busy.type === 'get_conversations') return;
    void getConversations().then(() => setLoaded(true));
    // Once per showing of the list.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const newChat = () => {
    setSearch('');
    void navigate(`/${slug}/quillarion`);
  };

  if (loading && !loaded) {
    return (
      <div className="quillarion-list" data-testid="quillarion-list-loading">
        <Skeleton height={36} radius={8} />
        <h2 className="quillarion-list__heading">{t('quillarion.recent_chats', 'Recent chats')}</h2>
        {Array.from({ length: 7 }, (_, i) => (
          <Skeleton key={i} height={52} radius={8} className="quillarion-list__placeholder" />
        ))}
      </div>
    );
  }

  return (
    <div className="quillarion-list" data-testid="quillarion-list">
      <label className="quillarion-search">
        <MagnifyingGlass size={16} aria-hidden />
        <input
          type="search"
          value={search}
          placeholder={t('quillarion.search_chat_history', 'Search chat history')}
          aria-label={t('quillarion.search_chat_history', 'Search chat history')}
          onChange={(e) => setSearch(e.target.value)}
        />
        {search ? (
          <button type="button" className="quillarion-search__clear" aria-label="Clear" onClick={() => setSearch('')}>
            <X size={14} aria-hidden />
          </button>
        ) : null}
      </label>
      {conversations.length === 0 ? (
        <div className="quillarion-list__empty" data-testid="quillarion-list-empty">
          <ChatsCircle size={72} weight="thin" aria-hidden />
          <p className="quillarion-list__empty-title">{t('quillarion.no_chat_history', 'No chat history')}</p>
          <p>
            {search
              ? t('quillarion.could_not_find_conversation', 'Could not find conversation')
              : t('quillarion.start_first_conversation', 'Start your first conversation with Quillarion.')}
          </p>
          <button type="button" className="quillarion-button" onClick={newChat}>
            <Plus size={14} aria-hidden /> {t('quillarion.new_chat', 'New chat')}
          </button>
        </div>
      ) : (
        <>
          <div className="quillarion-list__top">
            <h2 className="quillarion-list__heading">{t('quillarion.recent_chats', 'Recent chats')}</h2>
            <button type="button" className="quillarion-button" onClick={newChat}>
              <Plus size={14} aria-hidden /> {t('quillarion.new_chat', 'New chat')}
            </button>
          </div>
          <ul className="quillarion-list__rows">
            {conversations.map((c) => (
              <li key={c.id}>
                <button
                  type="button"
                  className={c.id === conversationId ? 'quillarion-row quillarion-row--open' : 'quillarion-row'}
                  aria-current={c.id === conversationId ? 'page' : undefined}
                  data-testid="quillarion-row"
                  onClick={() => void navigate(`/${slug}/quillarion/${encodeURIComponent(c.id)}`)}
                >
                  <span className="quillarion-row__title">{c.title}</span>
                  <span className="quillarion-row__meta">
                    <span>
                      <CalendarBlank size={12} aria-hidden /> {dayMonthYear(c.createdAt)}
                    </span>
                    <span>
                      <ChatCircleText size={12} aria-hidden /> {c.messageCount} {t('quillarion.messages', 'messages')}
                    </span>
                  </span>
                </button>
              </li>
            ))}
          </ul>
        </>
      )}
    </div>
  );
}
