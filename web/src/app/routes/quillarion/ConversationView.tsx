import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { useNavigate, useParams, useSearchParams } from 'react-router';
import {
  ArrowUp,
  CaretLeft,
  CaretRight,
  ChatCircleDots,
  Funnel,
  Lightbulb,
  ThumbsDown,
  ThumbsUp,
} from '@phosphor-icons/react';
import {
  answerQuestion,
  dispatch,
  getConversation,
  rateResponse,
  t,
  useQuillarion,
  useQuillarionBusy,
  useRelatedItems,
  useRelatedStrip,
  useTheme,
  useUser,
  type ConversationHistory,
} from '../../../engine';
import { Avatar } from '../../../kit/avatar';
import { Skeleton } from '../../../kit/skeleton';
import { Spinner } from '../../../kit/spinner';
import { AssistantSign } from '../../components/chat/AssistantSign';
import { ItemCard } from '../../components/chat/ItemCard';
import { SearchParamsType } from '../../router/queryKeys';
import { dayMonthYear } from './dates';

const SCROLL_DELAY_MS = 200;
const RIGHT_PANE_WIDTH = 320;

/** The introduction shown while no conversation is open. */
function Introduction() {
  const cards = [
    {
      icon: <ChatCircleDots size={28} aria-hidden />,
      title: t('quillarion.ask_questions', 'Ask questions'),
      text: t('quillarion.ask_questions_text', 'And get answers based on the information stored in your Mind'),
    },
    {
      icon: <Funnel size={28} aria-hidden />,
      title: t('quillarion.filter_search', 'Filter search'),
      text: t('quillarion.filter_search_text', 'Narrow down your search by choosing specific areas and labels'),
    },
    {
      icon: <Lightbulb size={28} aria-hidden />,
      title: t('quillarion.find_relevant_items', 'Find relevant items'),
      text: t('quillarion.find_relevant_items_text', 'Check suggested notes and media based on your search inquires'),
    },
  ];
  return (
    <div className="quillarion-intro" data-testid="quillarion-intro">
      <AssistantSign size={56} />
      <h1>{t('quillarion.title', 'Quillarion')}</h1>
      <p>{t('quillarion.intro', 'Your AI assistant is here to help with your Mind’s content.')}</p>
      <div className="quillarion-intro__cards">
        {cards.map((c) => (
          <div key={c.title} className="quillarion-intro__card">
            {c.icon}
            <h3>{c.title}</h3>
            <p>{c.text}</p>
          </div>
        ))}
      </div>
    </div>
  );
}

/** The strip of item cards an answer rests on, moved one card at a time. */
function RelatedItems({ ids, onPick }: { ids: string[]; onPick: (id: string) => void }) {
  const items = useRelatedItems(ids);
  const [index, setIndex] = useState(0);
  const strip = useRelatedStrip(items.length, index);
  if (items.length === 0) return null;
  return (
    <section className="quillarion-related" data-testid="quillarion-related">
      <div className="quillarion-related__top">
        <h3>{t('quillarion.related_items', 'Related items')}</h3>
        {strip.arrows ? (
          <span className="quillarion-related__arrows">
            <button type="button" aria-label="Back" disabled={!strip.back} onClick={() => setIndex(strip.index - 1)}>
              <CaretLeft size={14} aria-hidden />
            </button>
            <button
              type="button"
              aria-label="Forward"
              disabled={!strip.forward}
              onClick={() => setIndex(strip.index + 1)}
            >
              <CaretRight size={14} aria-hidden />
            </button>
          </span>
        ) : null}
      </div>
      <div
        className={
          strip.fade ? 'quillarion-related__window quillarion-related__window--fade' : 'quillarion-related__window'
        }
      >
        <div className="quillarion-related__track" style={{ transform: `translateX(-${strip.offset}px)` }}>
          {items.map((item) => (
            <div key={item.id} className="quillarion-related__card">
              <ItemCard item={item} onClick={() => onPick(item.id)} />
            </div>
          ))}
        </div>
      </div>
    </section>
  );
}

function Answer({
  entry,
  conversationId,
  rating,
  onPick,
}: {
  entry: ConversationHistory;
  conversationId: string;
  rating: boolean;
  onPick: (id: string) => void;
}) {
  const rate = (value: 'like' | 'dislike') => {
    if (entry.responseId) void rateResponse(entry.responseId, conversationId, value);
  };
  const ids = (entry.suggestedDocuments ?? []).map((d) => d.id);
  return (
    <>
      <div className="quillarion-message quillarion-message--assistant">
        <AssistantSign size={32} />
        <div className="quillarion-bubble" data-testid="quillarion-answer">
          <p className="quillarion-bubble__text">{entry.content}</p>
          <span className="quillarion-bubble__rating">
            <button
              type="button"
              aria-label="Like"
              aria-pressed={entry.rating === 'like'}
              disabled={rating}
              onClick={() => rate('like')}
            >
              <ThumbsUp size={16} weight={entry.rating === 'like' ? 'fill' : 'regular'} aria-hidden />
            </button>
            <button
              type="button"
              aria-label="Dislike"
              aria-pressed={entry.rating === 'dislike'}
              disabled={rating}
              onClick={() => rate('dislike')}
            >
              <ThumbsDown size={16} weight={entry.rating === 'dislike' ? 'fill' : 'regular'} aria-hidden />
            </button>
          </span>
        </div>
      </div>
      <RelatedItems key={entry.responseId} ids={ids} onPick={onPick} />
    </>
  );
}

function Question({ text }: { text: string }) {
  const { user } = useUser();
  return (
    <div className="quillarion-message quillarion-message--user">
      <Avatar src={user?.picture as string | undefined} size={32} />
      <p className="quillarion-question">{text}</p>
    </div>
  );
}

function Pending({ question }: { question?: string }) {
  return (
    <div className="quillarion-pending" data-testid="quillarion-pending">
      {question ? <Question text={question} /> : null}
      <div className="quillarion-message quillarion-message--assistant">
        <AssistantSign size={32} />
        <div className="quillarion-pending__lines">
          <Skeleton height={14} width="90%" />
          <Skeleton height={14} width="70%" />
          <Skeleton height={14} width="40%" />
        </div>
      </div>
      <div className="quillarion-pending__cards">
        <Skeleton height={120} width={300} radius={12} />
        <Skeleton height={120} width={300} radius={12} />
      </div>
    </div>
  );
}

/**
 * The centre of the assistant page: the introduction, or the open
 * conversation with its answers, ratings and related items; the question
 * being answered; and the input.
 */
export function ConversationView() {
  const { slug = '', conversationId } = useParams();
  const navigate = useNavigate();
  const [, setSearchParams] = useSearchParams();
  const { conversation } = useQuillarion();
  const busy = useQuillarionBusy();
  const theme = useTheme();
  const [text, setText] = useState('');
  const [asking, setAsking] = useState<string | null>(null);
  const field = useRef<HTMLTextAreaElement>(null);
  const end = useRef<HTMLDivElement>(null);

  useEffect(() => {
    field.current?.focus();
  }, []);

  useEffect(() => {
    let live = true;
    if (!conversationId) {
      dispatch('quillarion/setConversation', null);
      return;
    }
    void getConversation(conversationId).then((detail) => {
      if (!live) return;
      if (!detail) void navigate(`/${slug}/quillarion`, { replace: true });
    });
    return () => {
      live = false;
    };
  }, [conversationId, slug, navigate]);

  const answering = busy.state && busy.type === 'answering_question';
  const rating = busy.state && busy.type === 'rate_response';
  const loading = busy.state && busy.type === 'get_conversation';
  const open = conversationId && conversation && conversation.id === conversationId ? conversation : null;

  const pick = (id: string) => {
    setSearchParams((params) => {
      params.set(SearchParamsType.NodeId, id);
      return params;
    });
    if (theme.rightWidth === 0) {
      dispatch('theme/setRightWidth', RIGHT_PANE_WIDTH);
    }
  };

  const send = async () => {
    const question = text.trim();
    if (!question || busy.state) return;
    setAsking(question);
    setText('');
    window.setTimeout(() => end.current?.scrollIntoView({ behavior: 'smooth', block: 'end' }), SCROLL_DELAY_MS);
    const reply = await answerQuestion(question, open?.id, dayMonthYear(Date.now()));
    setAsking(null);
    if (!open && reply) void navigate(`/${slug}/quillarion/${encodeURIComponent(reply.conversation.id)}`);
  };

  const onKeyDown = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (e.key === 'Enter' && !e.shiftKey) {
      e.preventDefault();
      void send();
    }
  };

  const history = open?.history ?? [];
  return (
    <div className="quillarion-page">
      <div className="quillarion-page__scroll">
        <span className="quillarion-badge">Quillarion 0.2</span>
        {loading && !open ? (
          <Pending />
        ) : history.length === 0 && !asking ? (
          <Introduction />
        ) : (
          <div className="quillarion-history" data-testid="quillarion-history">
            {history.map((entry, i) =>
              entry.role === 'user' ? (
                <Question key={i} text={entry.content} />
              ) : (
                <Answer key={i} entry={entry} conversationId={open!.id} rating={rating} onPick={pick} />
              ),
            )}
            {answering && asking ? <Pending question={asking} /> : null}
          </div>
        )}
        <div ref={end} />
      </div>
      <div className="quillarion-input">
        <textarea
          ref={field}
          rows={1}
          value={text}
          disabled={answering}
          placeholder={t('quillarion.ask_placeholder', 'Ask about your Mind’s contents')}
          aria-label={t('quillarion.ask_placeholder', 'Ask about your Mind’s contents')}
          onChange={(e) => setText(e.target.value)}
          onKeyDown={onKeyDown}
          data-testid="quillarion-input"
        />
        <button
          type="button"
          className="quillarion-input__send"
          aria-label="Send"
          disabled={answering || text.trim() === ''}
          onClick={() => void send()}
        >
          {answering ? <Spinner size={16} /> : <ArrowUp size={16} aria-hidden />}
        </button>
      </div>
    </div>
  );
}
