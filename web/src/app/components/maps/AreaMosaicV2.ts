// AreaMosaicV2: every area as a pill-shaped tile, wider with more items,
// packed round the centre by the engine's short force simulation. This view
// draws the tiles on SVG, runs a few simulation ticks per display frame (reading
// every tile's centre from the engine's memory after them), and hands clicks on a tile
// or on its close button to the owner. No zoom, pan or drag.
import { select, type Selection } from 'd3-selection';
import {
  colorShade,
  fitLabels,
  openMosaic,
  type AreaVisualisationNode,
  type MosaicEngine,
  type MosaicState,
  type MosaicTile,
} from '../../../engine';
import { drawLabel, isOutlineIcon } from './labels';
import { black, neutrals } from './palette';
import { labelFontReady, measureText16 } from './textMeasure';

const UNCATEGORIZED = 'uncategorized';
const DEFAULT_WIDTH = 1200;
const DEFAULT_HEIGHT = 700;
const X_SIZE = 3;
// The packing's pace: at most this many ticks per frame, and no new tick
// once this many milliseconds of the frame are spent.
const TICKS_PER_FRAME = 8;
const TICK_BUDGET_MS = 6;
const HOVER_EASE = 'fill 150ms cubic-bezier(0.4, 0, 0.2, 1), stroke 150ms cubic-bezier(0.4, 0, 0.2, 1)';

type AreaHandler = (tile: AreaVisualisationNode) => void;

interface TileColours {
  fill: string;
  hoverFill: string;
  stroke: string;
  hoverStroke: string;
  dash: string | null;
}

export class AreaMosaicV2 {
  private surface: Selection<SVGSVGElement, unknown, null, undefined> | null = null;
  private tilesLayer: Selection<SVGGElement, unknown, null, undefined> | null = null;
  private engine: MosaicEngine | null = null;
  private state: MosaicState = { tiles: [], running: false };
  private readonly gradientId: string;
  private frame = 0;
  private lastUpdate: number;
  private clickHandler: AreaHandler | null = null;
  private closeHandler: AreaHandler | null = null;
  private width = DEFAULT_WIDTH;
  private height = DEFAULT_HEIGHT;
  private destroyed = false;
  private static instances = 0;
  /** Resolves once the tiles are drawn. */
  readonly ready: Promise<void>;
  /** Called after the simulation has stopped (tests and measurements). */
  onSettled: (() => void) | null = null;

  constructor(surfaceSelector: string, tiles: AreaVisualisationNode[], lastUpdate: number) {
    this.lastUpdate = lastUpdate;
    this.gradientId = `mosaic-suggestion-${++AreaMosaicV2.instances}`;
    const container = document.querySelector<HTMLElement>(surfaceSelector);
    if (!container) {
      // No surface: the default size, nothing drawn.
      this.ready = Promise.resolve();
      return;
    }
    this.width = container.clientWidth || DEFAULT_WIDTH;
    this.height = container.clientHeight || DEFAULT_HEIGHT;
    container.replaceChildren();
    this.surface = select(container)
      .append('svg')
      .attr('width', '100%')
      .attr('height', '100%')
      .style('display', 'block')
      .style('overflow', 'hidden') as unknown as Selection<SVGSVGElement, unknown, null, undefined>;
    this.defineGradient();
    this.tilesLayer = this.surface.append('g').attr('class', 'tiles');
    this.engine = openMosaic(this.width, this.height);
    const state = this.engine.create(tiles);
    this.ready = labelFontReady().then(() => {
      if (this.destroyed) return;
      this.state = state;
      this.redraw();
      this.run();
    });
  }

  /** Merges new tile records; with `rerun` the packing runs again. */
  updateData(tiles: AreaVisualisationNode[], rerun = false): void {
    if (!this.engine) return;
    const state = this.engine.updateData(tiles, rerun);
    void labelFontReady().then(() => {
      if (this.destroyed) return;
      this.state = state;
      this.redraw();
      if (rerun) this.run();
    });
  }

  onAreaClick(handler: AreaHandler): void {
    this.clickHandler = handler;
  }

  onAreaClose(handler: AreaHandler): void {
    this.closeHandler = handler;
  }

  getLastUpdate(): number {
    return this.lastUpdate;
  }

  setLastUpdate(value: number): void {
    this.lastUpdate = value;
  }

  /** Whether the packing is still running. */
  isRunning(): boolean {
    return this.frame !== 0;
  }

  destroy(): void {
    this.destroyed = true;
    if (this.frame) cancelAnimationFrame(this.frame);
    this.frame = 0;
    this.engine?.stop();
    this.engine?.close();
    this.engine = null;
    this.surface?.selectAll('*').remove();
    this.surface?.remove();
    this.surface = this.tilesLayer = null;
    this.clickHandler = this.closeHandler = null;
    this.state = { tiles: [], running: false };
  }

  // --- simulation loop ---------------------------------------------------------

  private run(): void {
    if (this.frame) cancelAnimationFrame(this.frame);
    this.frame = 0;
    if (!this.state.running) {
      this.onSettled?.();
      return;
    }
    const step = () => {
      if (!this.engine || this.destroyed) return;
      // Several ticks per frame, within a small time budget: the packing
      // settles in a fraction of a second instead of one tick per frame
      // (about two seconds), and each frame still draws its progress.
      const start = performance.now();
      let going = true;
      for (let n = 0; going && n < TICKS_PER_FRAME; ++n) {
        going = this.engine.tick();
        if (performance.now() - start > TICK_BUDGET_MS) break;
      }
      this.place(this.engine.positions());
      if (going) {
        this.frame = requestAnimationFrame(step);
      } else {
        this.frame = 0;
        this.onSettled?.();
      }
    };
    this.frame = requestAnimationFrame(step);
  }

  private place(positions: Float64Array): void {
    if (!this.tilesLayer) return;
    this.tilesLayer.selectAll<SVGGElement, MosaicTile>('g.tile').each(function (_d, i) {
      if (2 * i + 1 < positions.length) {
        this.setAttribute('transform', `translate(${positions[2 * i]},${positions[2 * i + 1]})`);
      }
    });
  }

  // --- drawing ---------------------------------------------------------------

  private defineGradient(): void {
    if (!this.surface) return;
    const gradient = this.surface
      .append('defs')
      .append('linearGradient')
      .attr('id', this.gradientId)
      .attr('gradientUnits', 'userSpaceOnUse')
      .attr('x1', '-7.68%')
      .attr('y1', '38.48%')
      .attr('x2', '107.68%')
      .attr('y2', '61.52%')
      .attr('gradientTransform', 'rotate(101.29)');
    gradient.append('stop').attr('offset', '5.54%').attr('stop-color', '#9747FF');
    gradient.append('stop').attr('offset', '104.8%').attr('stop-color', '#4A56E0');
  }

  private colours(tile: AreaVisualisationNode): TileColours {
    if (tile.useSuggestionGradient) {
      return {
        fill: colorShade('accent', 'light'),
        hoverFill: colorShade('accent', 'light-hover'),
        stroke: `url(#${this.gradientId})`,
        hoverStroke: `url(#${this.gradientId})`,
        dash: '10 2',
      };
    }
    if (tile.id === UNCATEGORIZED) {
      return {
        fill: neutrals.light,
        hoverFill: neutrals['light-hover'],
        stroke: black,
        hoverStroke: black,
        dash: '3 2',
      };
    }
    return {
      fill: colorShade(tile.color, 'light'),
      hoverFill: colorShade(tile.color, 'light-hover'),
      stroke: colorShade(tile.color, 'light-hover'),
      hoverStroke: colorShade(tile.color, 'normal'),
      dash: tile.line === 'dotted' ? '10 2' : null,
    };
  }

  private redraw(): void {
    if (!this.tilesLayer) return;
    const tiles = this.state.tiles;
    const fits = fitLabels(
      'mosaic',
      tiles.map((t) => ({
        w: t.width,
        h: t.height,
        hasIcon: !!t.tile.icon && t.tile.icon.paths.length > 0,
        widths16: t.lines.map((l) => measureText16(l.text)),
      })),
    );
    const joined = this.tilesLayer.selectAll<SVGGElement, MosaicTile>('g.tile').data(tiles, (d) => d.tile.id);
    joined.exit().remove();
    const entered = joined.enter().append('g').attr('class', 'tile').style('cursor', 'pointer');
    entered.append('rect').attr('class', 'main').style('transition', HOVER_EASE);
    entered.append('g').attr('class', 'label');
    const merged = entered.merge(joined).order();
    merged.attr('data-id', (d) => d.tile.id).attr('transform', (d) => `translate(${d.x},${d.y})`);

    merged.each((d, i, nodes) => {
      const g = select(nodes[i]);
      const colours = this.colours(d.tile);
      const rect = g
        .select<SVGRectElement>('rect.main')
        .attr('x', -d.width / 2)
        .attr('y', -d.height / 2)
        .attr('width', d.width)
        .attr('height', d.height)
        .attr('rx', Math.min(d.width, d.height) * 0.5)
        .attr('ry', Math.min(d.width, d.height) * 0.5)
        .attr('fill', colours.fill)
        .attr('stroke', colours.stroke)
        .attr('stroke-width', 1)
        .attr('stroke-dasharray', colours.dash);
      g.on('mouseover', () => rect.attr('fill', colours.hoverFill).attr('stroke', colours.hoverStroke))
        .on('mouseout', () => rect.attr('fill', colours.fill).attr('stroke', colours.stroke))
        .on('click', () => this.clickHandler?.(d.tile));

      const fit = fits[i] ?? { fontSize: 16, firstLineWidth: 0 };
      const gradient = `url(#${this.gradientId})`;
      const uncategorized = d.tile.id === UNCATEGORIZED;
      const dark = colorShade(d.tile.color, 'dark');
      const outline = isOutlineIcon(d.tile.icon);
      drawLabel(g.select<SVGGElement>('g.label') as unknown as Selection<SVGGElement, unknown, null, undefined>, {
        lines: d.lines,
        fontSize: fit.fontSize,
        firstLineWidth: fit.firstLineWidth,
        icon: d.tile.icon,
        textFill: d.tile.useSuggestionGradient ? gradient : uncategorized ? black : dark,
        iconFill: d.tile.useSuggestionGradient ? gradient : uncategorized ? black : outline ? 'none' : dark,
        iconStroke: d.tile.useSuggestionGradient
          ? gradient
          : uncategorized
            ? black
            : outline
              ? dark
              : colorShade(d.tile.color, 'normal'),
      });

      g.select('g.close').remove();
      if (d.tile.hasXButton) this.drawCloseButton(g as unknown as Selection<SVGGElement, unknown, null, undefined>, d);
    });
  }

  private drawCloseButton(g: Selection<SVGGElement, unknown, null, undefined>, d: MosaicTile): void {
    const close = g
      .append('g')
      .attr('class', 'close')
      .attr('transform', `translate(${d.width / 2.5},${-d.height / 2.5})`);
    const light = colorShade('accent', 'light');
    const circle = close
      .append('circle')
      .attr('r', Math.min(0.25 * d.height, 12))
      .attr('fill', '#ffffff')
      .attr('stroke', light)
      .style('transition', HOVER_EASE);
    for (const [x1, y1, x2, y2] of [
      [-X_SIZE, -X_SIZE, X_SIZE, X_SIZE],
      [-X_SIZE, X_SIZE, X_SIZE, -X_SIZE],
    ]) {
      close
        .append('line')
        .attr('x1', x1)
        .attr('y1', y1)
        .attr('x2', x2)
        .attr('y2', y2)
        .attr('stroke', colorShade('accent', 'dark'))
        .attr('stroke-linecap', 'round')
        .attr('pointer-events', 'none');
    }
    close
      .on('mouseover', () => circle.attr('fill', light))
      .on('mouseout', () => circle.attr('fill', '#ffffff'))
      .on('click', (event: MouseEvent) => {
        event.stopPropagation();
        this.closeHandler?.(d.tile);
      });
  }
}
