// FractalVisualisationV2: the node map. A central vertex, its neighbours on
// an orbit around it, theirs on smaller orbits, three levels deep; the layout
// comes from the engine, this view draws it on SVG, animates each change
// (staying vertices travel along spirals round their parents), zooms and
// pans, and reports clicks to its owner. The owner destroys it with its view.
import { easeCubicInOut } from 'd3-ease';
import { select, type Selection } from 'd3-selection';
import 'd3-transition';
import { zoom, zoomIdentity, type D3ZoomEvent, type ZoomBehavior } from 'd3-zoom';
import {
  colorShade,
  fitLabels,
  openOrbitMap,
  type FractalConfig,
  type FractalVisNode,
  type OrbitLayout,
  type OrbitMapEngine,
  type VizNodeInput,
  type VizRelationInput,
} from '../../../engine';
import { drawLabel, isOutlineIcon } from './labels';
import { black, neutrals, offWhite, orbitStroke } from './palette';
import { labelFontReady, measureText16 } from './textMeasure';

const UNCATEGORIZED = 'uncategorized';
const MOVE_MS = 1000;
const EXIT_MS = 300;
const LABEL_FADE_MS = 1500;

type SVG = Selection<SVGSVGElement, unknown, null, undefined>;
type G = Selection<SVGGElement, unknown, null, undefined>;

interface ShapeColours {
  fill: string;
  hoverFill: string;
  stroke: string;
  hoverStroke: string;
}

function shapeColours(v: FractalVisNode, central: boolean): ShapeColours {
  if (v.id === UNCATEGORIZED) {
    return { fill: neutrals.light, hoverFill: neutrals['light-hover'], stroke: black, hoverStroke: black };
  }
  if (v.addButton) {
    const stroke = colorShade('accent', 'normal');
    return { fill: offWhite, hoverFill: colorShade('accent', 'light'), stroke, hoverStroke: stroke };
  }
  return {
    fill: colorShade(v.color, 'light'),
    hoverFill: colorShade(v.color, 'light-hover'),
    stroke: central ? colorShade(v.color, 'normal') : colorShade(v.color, 'light-hover'),
    hoverStroke: colorShade(v.color, 'normal'),
  };
}

/** The angle `degrees` in radians. */
function toRadians(degrees: number): number {
  return (degrees * Math.PI) / 180;
}

type VertexSel = Selection<SVGGElement, FractalVisNode, SVGGElement, unknown>;
type Fit = { fontSize: number; firstLineWidth: number };
type Mover = (t: number) => { x: number; y: number };

/**
 * One frame loop for every staying element of a change: each step is told
 * the milliseconds since the change and sets its element's attributes. One
 * loop for hundreds of vertices costs far less per frame than one tween per
 * element and attribute.
 */
type Step = (elapsed: number) => void;

class MoveLoop {
  private frame = 0;

  /** Runs `steps` for `duration` ms, then `onEnd`; a running loop is dropped. */
  run(steps: Step[], duration: number, onEnd: () => void): void {
    this.stop();
    if (steps.length === 0) {
      onEnd();
      return;
    }
    const start = performance.now();
    const tick = (now: number) => {
      const elapsed = Math.min(duration, Math.max(0, now - start));
      for (const step of steps) step(elapsed);
      if (elapsed < duration) {
        this.frame = requestAnimationFrame(tick);
      } else {
        this.frame = 0;
        onEnd();
      }
    };
    this.frame = requestAnimationFrame(tick);
  }

  stop(): void {
    if (this.frame) cancelAnimationFrame(this.frame);
    this.frame = 0;
  }
}

/** Eased progress of a move of `duration` ms after `elapsed` ms. */
const progress = (elapsed: number, duration: number) => easeCubicInOut(Math.min(1, elapsed / duration));

/** A step easing numeric attributes of `el` from their drawn values to `to`. */
function easeAttributes(el: Element, to: Record<string, number>, duration = MOVE_MS): Step {
  const names = Object.keys(to);
  const from = names.map((n) => {
    const v = Number.parseFloat(el.getAttribute(n) ?? '');
    return Number.isFinite(v) ? v : to[n];
  });
  return (elapsed) => {
    const t = progress(elapsed, duration);
    for (let i = 0; i < names.length; ++i) {
      el.setAttribute(names[i], String(from[i] + (to[names[i]] - from[i]) * t));
    }
  };
}

/** Gives a set's shapes their sizes: at once for new ones, as steps of the move for staying ones. */
function sizeVertices(kind: 'circle' | 'pill', sel: VertexSel, steps: Step[] | null): void {
  if (kind === 'circle') {
    const half = (d: FractalVisNode) => -d.radius;
    const diameter = (d: FractalVisNode) => 2 * d.radius;
    const main = sel.select<SVGCircleElement>('circle.main');
    const clip = sel.select<SVGCircleElement>('clipPath circle');
    const image = sel.select<SVGImageElement>('image');
    if (steps) {
      main.each(function (d) {
        steps.push(easeAttributes(this, { r: d.drawRadius }));
      });
      clip.each(function (d) {
        steps.push(easeAttributes(this, { r: d.radius }));
      });
      image.each(function (d) {
        const r = d.radius;
        steps.push(easeAttributes(this, { x: -r, y: -r, width: 2 * r, height: 2 * r }));
      });
    } else {
      main.attr('r', (d) => d.drawRadius);
      clip.attr('r', (d) => d.radius);
      image.attr('x', half).attr('y', half).attr('width', diameter).attr('height', diameter);
    }
    return;
  }
  const rx = (d: FractalVisNode) => Math.min(d.width, d.height) * 0.5;
  const rect = sel.select<SVGRectElement>('rect.main');
  if (steps) {
    rect.each(function (d) {
      const r = rx(d);
      steps.push(
        easeAttributes(this, { x: -d.width / 2, y: -d.height / 2, width: d.width, height: d.height, rx: r, ry: r }),
      );
    });
  } else {
    rect
      .attr('x', (d) => -d.width / 2)
      .attr('y', (d) => -d.height / 2)
      .attr('width', (d) => d.width)
      .attr('height', (d) => d.height)
      .attr('rx', rx)
      .attr('ry', rx);
  }
}

export class FractalVisualisationV2 {
  /** Gets the laid-out vertex that was clicked. */
  onVertexClick: (vertex: FractalVisNode) => void = () => undefined;
  /** Gets the add button's tree parent twice (empty for a lone button). */
  onAddBtnClick: (parentId: string, parentId2: string) => void = () => undefined;

  private readonly lastUpdate: number;
  private container: HTMLElement | null;
  private engine: OrbitMapEngine | null = null;
  private config: FractalConfig | null = null;
  private svg: SVG | null = null;
  private content: G | null = null;
  private orbitLayer: G | null = null;
  private vertexLayer: G | null = null;
  private zoomBehaviour: ZoomBehavior<SVGSVGElement, unknown> | null = null;
  private tooltip: HTMLDivElement | null = null;
  private inputs: VizNodeInput[] = [];
  private layout: OrbitLayout | null = null;
  private readonly drawnAt = new Map<string, { x: number; y: number }>();
  private readonly clipIds = new Map<string, string>();
  private generation = 0;
  private fitted = 0;
  private readonly moves = new MoveLoop();
  private destroyed = false;
  private static instances = 0;
  private readonly instance = ++FractalVisualisationV2.instances;
  /** Resolves once the first drawing is on the surface. */
  readonly ready: Promise<void>;

  constructor(
    containerSelector: string,
    nodes: VizNodeInput[],
    relations: VizRelationInput[],
    configKeys: Partial<FractalConfig>,
    _knowledgeBase: unknown,
    centralVertexId: string | undefined,
    lastUpdate: number,
  ) {
    this.lastUpdate = lastUpdate;
    this.container = document.querySelector<HTMLElement>(containerSelector);
    if (!this.container) {
      console.log('Could not find element with selector: ' + containerSelector);
      this.ready = Promise.resolve();
      return;
    }
    this.container.replaceChildren();
    const width = this.container.clientWidth;
    const height = this.container.clientHeight;
    this.engine = openOrbitMap(configKeys, width, height);
    this.config = this.engine.config;
    this.inputs = nodes;

    this.svg = select(this.container)
      .append('svg')
      .attr('width', '100%')
      .attr('height', '100%')
      .style('display', 'block')
      .style('touch-action', 'none') as unknown as SVG;
    this.content = this.svg.append('g').attr('class', 'content');
    this.orbitLayer = this.content.append('g').attr('class', 'orbits');
    this.vertexLayer = this.content.append('g').attr('class', 'vertices');
    this.zoomBehaviour = zoom<SVGSVGElement, unknown>()
      .scaleExtent([0.01, 100000])
      .extent([
        [0, 0],
        [width, height],
      ])
      // Every gesture with Ctrl held, and every button but the primary one, is ignored.
      .filter((event: MouseEvent) => !event.ctrlKey && !event.button)
      // No ×10 under Ctrl: the factor depends on the delta's unit only.
      .wheelDelta((event: WheelEvent) => -event.deltaY * (event.deltaMode === 1 ? 0.05 : event.deltaMode ? 1 : 0.002))
      .on('zoom', (event: D3ZoomEvent<SVGSVGElement, unknown>) => {
        this.content?.attr('transform', event.transform.toString());
      });
    this.svg.call(this.zoomBehaviour);
    if (this.config.showTooltip || this.config.showTooltipThumbnailOnly) this.createTooltip();

    const layout = this.engine.create(nodes, relations, centralVertexId);
    this.ready = labelFontReady().then(() => {
      if (layout) this.draw(layout);
    });
  }

  /** New inputs; `centralVertex` (a record with an id) becomes central when given. */
  updateData(nodes: VizNodeInput[], relations: VizRelationInput[], centralVertex?: { id: string }): Promise<void> {
    if (!this.engine) return Promise.resolve();
    this.inputs = nodes;
    const layout = this.engine.updateData(nodes, relations, centralVertex?.id);
    return labelFontReady().then(() => {
      if (layout) this.draw(layout);
    });
  }

  /** Makes `id` central when the map has it. */
  updateCentralVertexOutside(id: string): Promise<void> {
    if (!this.engine) return Promise.resolve();
    const layout = this.engine.updateCentralVertexOutside(id);
    return labelFontReady().then(() => {
      if (layout) this.draw(layout);
    });
  }

  getCurrentActiveVertex(): string {
    return this.engine ? this.engine.getCurrentActiveVertex() : (this.inputs[0]?.id ?? '');
  }

  getLastUpdate(): number {
    return this.lastUpdate;
  }

  /** The last layout drawn (for owners and tests). */
  getLayout(): OrbitLayout | null {
    return this.layout;
  }

  destroy(): void {
    this.destroyed = true;
    this.moves.stop();
    if (this.svg) {
      this.svg.on('.zoom', null);
      this.svg.interrupt();
      this.svg.selectAll('*').interrupt();
      this.svg.remove();
    }
    this.tooltip?.remove();
    this.engine?.close();
    this.engine = null;
    this.svg = this.content = this.orbitLayer = this.vertexLayer = null;
    this.tooltip = null;
  }

  // --- drawing -------------------------------------------------------------

  private draw(layout: OrbitLayout): void {
    if (this.destroyed || !this.config || !this.orbitLayer || !this.vertexLayer) return;
    this.layout = layout;
    const generation = ++this.generation;
    const config = this.config;
    const byId = new Map(layout.vertices.map((v) => [v.id, v]));
    const fits = fitLabels(
      'nodeMap',
      layout.vertices.map((v) => ({
        w: v.width,
        h: v.height,
        hasIcon: !!v.icon,
        widths16: v.labelLines.map((l) => measureText16(l.text)),
        addButton: v.addButton,
      })),
    );
    const fitOf = new Map(layout.vertices.map((v, i) => [v.id, fits[i]]));
    const onFirstEnd = () => {
      if (generation === this.generation && this.fitted !== generation) {
        this.fitted = generation;
        this.zoomToFit();
      }
    };

    // Where a vertex is at eased time t of its move.
    const mover = (v: FractalVisNode) => {
      const from = this.drawnAt.get(v.id) ?? v.position;
      const to = v.position;
      const parent = v.bfsParent ? byId.get(v.bfsParent) : undefined;
      const spiral = v.spiral;
      let lastT = Number.NaN;
      let last = from;
      return (t: number) => {
        // The vertex and its orbit ask for the same time in each frame.
        if (t === lastT) return last;
        lastT = t;
        let x: number;
        let y: number;
        if (spiral && parent) {
          const angle = toRadians(spiral.fromAlpha + ((spiral.delta * t) % 360));
          const r = spiral.fromRorbit * (1 - t) + v.Rorbit * t;
          const cx = spiral.parentFrom.x * (1 - t) + parent.position.x * t;
          const cy = spiral.parentFrom.y * (1 - t) + parent.position.y * t;
          x = cx + r * Math.cos(angle);
          y = cy + r * Math.sin(angle);
        } else {
          x = from.x * (1 - t) + to.x * t;
          y = from.y * (1 - t) + to.y * t;
        }
        last = { x, y };
        this.drawnAt.set(v.id, last);
        return last;
      };
    };
    const movers = new Map<string, Mover>();
    for (const v of layout.vertices) {
      if (this.drawnAt.has(v.id)) {
        movers.set(v.id, mover(v));
      }
    }

    // 1. Orbits, in the bottom layer.
    const orbits = this.orbitLayer
      .selectAll<SVGCircleElement, FractalVisNode>('circle.orbit')
      .data(layout.vertices, (d) => d.id);
    orbits.exit().transition().duration(EXIT_MS).remove();
    orbits
      .enter()
      .append('circle')
      .attr('class', 'orbit')
      .attr('fill', 'none')
      .attr('stroke', orbitStroke)
      .attr('cx', (d) => d.position.x)
      .attr('cy', (d) => d.position.y)
      .attr('r', (d) => d.orbit.radius)
      .attr('stroke-width', (d) => d.orbit.stroke)
      .attr('opacity', 0)
      .transition()
      .delay((d) => config.enterAnimationDelay * (d.bfsDepth + 1))
      .duration(config.enterAnimationDuration)
      .ease(easeCubicInOut)
      .attr('opacity', (d) => d.orbit.opacity)
      .on('interrupt', () => this.orbitLayer?.selectAll('circle.orbit').attr('opacity', 1));
    // Staying orbits follow their vertices, in the change's one frame loop.
    const steps: Step[] = [];
    orbits.interrupt().each((d, i, nodes) => {
      const at = movers.get(d.id);
      const circle = nodes[i];
      const look = easeAttributes(circle, {
        opacity: d.orbit.opacity,
        r: d.orbit.radius,
        'stroke-width': d.orbit.stroke,
      });
      steps.push((elapsed) => {
        look(elapsed);
        const p = at ? at(progress(elapsed, MOVE_MS)) : d.position;
        circle.setAttribute('cx', String(p.x));
        circle.setAttribute('cy', String(p.y));
      });
    });

    // 2. Vertices: circles and pills as two sets.
    this.drawSet(
      layout,
      'circle',
      layout.vertices.filter((v) => v.vizNodeType === 0),
      fitOf,
      movers,
      onFirstEnd,
      steps,
    );
    this.drawSet(
      layout,
      'pill',
      layout.vertices.filter((v) => v.vizNodeType === 1),
      fitOf,
      movers,
      onFirstEnd,
      steps,
    );
    // The staying vertices' arrival fits the view, as a new one's does.
    if (steps.length) {
      let arrived = false;
      steps.push((elapsed) => {
        if (!arrived && elapsed >= MOVE_MS) {
          arrived = true;
          onFirstEnd();
        }
      });
    }
    this.moves.run(steps, LABEL_FADE_MS, () => undefined);

    for (const v of layout.vertices) if (!this.drawnAt.has(v.id)) this.drawnAt.set(v.id, v.position);
    for (const id of [...this.drawnAt.keys()]) if (!byId.has(id)) this.drawnAt.delete(id);
  }

  private clipId(id: string): string {
    let clip = this.clipIds.get(id);
    if (!clip) {
      clip = `fv${this.instance}-clip-${this.clipIds.size}`;
      this.clipIds.set(id, clip);
    }
    return clip;
  }

  /** Joins one set of vertices (circles or pills) to its shapes: exit, enter, update. */
  private drawSet(
    layout: OrbitLayout,
    kind: 'circle' | 'pill',
    vertices: FractalVisNode[],
    fitOf: Map<string, Fit>,
    movers: Map<string, Mover>,
    onFirstEnd: () => void,
    steps: Step[],
  ): void {
    if (!this.vertexLayer || !this.config) return;
    const joined = this.vertexLayer
      .selectAll<SVGGElement, FractalVisNode>(`g.${kind}-vertex`)
      .data(vertices, (d) => d.id);
    this.exitVertices(joined);
    const entered = this.enterVertices(joined, kind, this.config, onFirstEnd);
    this.updateVertices(layout, kind, entered, joined, fitOf, movers, steps);
  }

  /** Vertices that left the layout fade out and go. */
  private exitVertices(joined: VertexSel): void {
    joined.exit().transition().duration(EXIT_MS).ease(easeCubicInOut).attr('opacity', 0).remove();
  }

  /** New vertices get their shapes at their places and fade in, deeper ones later. */
  private enterVertices(
    joined: VertexSel,
    kind: 'circle' | 'pill',
    config: FractalConfig,
    onFirstEnd: () => void,
  ): VertexSel {
    const entered = joined
      .enter()
      .append('g')
      .attr('class', `vertex ${kind}-vertex`)
      .attr('data-id', (d) => d.id)
      .style('cursor', 'pointer')
      .attr('transform', (d) => `translate(${d.position.x},${d.position.y})`)
      .attr('opacity', 0);
    if (kind === 'circle') {
      entered.append('circle').attr('class', 'main');
      entered
        .append('clipPath')
        .attr('id', (d) => this.clipId(d.id))
        .append('circle');
      entered
        .append('image')
        .attr('preserveAspectRatio', 'xMidYMid slice')
        .attr('clip-path', (d) => `url(#${this.clipId(d.id)})`);
    } else {
      entered.append('rect').attr('class', 'main');
    }
    entered.append('g').attr('class', 'label');
    entered
      .transition()
      .delay((d) => (d.bfsDepth === 0 ? 0 : config.enterAnimationDelay * d.bfsDepth))
      .duration(config.enterAnimationDuration)
      .ease(easeCubicInOut)
      .attr('opacity', 1)
      .on('end', onFirstEnd)
      .on('interrupt', () => this.makeOpaque(kind));
    sizeVertices(kind, entered, null);
    return entered;
  }

  /** Every vertex takes its colours, picture and label; staying ones ease to their sizes and places. */
  private updateVertices(
    layout: OrbitLayout,
    kind: 'circle' | 'pill',
    entered: VertexSel,
    joined: VertexSel,
    fitOf: Map<string, Fit>,
    movers: Map<string, Mover>,
    steps: Step[],
  ): void {
    const merged = entered.merge(joined);
    // A staying vertex still fading in from an earlier change shows at once.
    joined.interrupt().attr('opacity', 1);
    const centralId = layout.centralId;
    merged.each((d, i, nodes) => {
      const g = select(nodes[i]);
      const colours = shapeColours(d, d.id === centralId);
      g.datum(d);
      const main = g.select<SVGElement>('.main');
      main
        .attr('fill', colours.fill)
        .attr('stroke', colours.stroke)
        .attr('stroke-width', 1)
        .attr('data-depth', d.bfsDepth);
      if (kind === 'circle') {
        main.attr('stroke-dasharray', d.addButton ? '4 4' : null);
      } else {
        main.attr('stroke-dasharray', d.id === UNCATEGORIZED ? '3 3' : null);
      }
      g.on('mouseover', () => main.attr('fill', colours.hoverFill).attr('stroke', colours.hoverStroke))
        .on('mouseout', () => main.attr('fill', colours.fill).attr('stroke', colours.stroke))
        .on('click', (event: MouseEvent) => this.handleClick(event, d));
      if (kind === 'circle') this.attachTooltip(g, d);
    });
    sizeVertices(kind, joined, steps);
    merged.select('image').each(function (d) {
      const image = select(this);
      if (d.thumbnail) image.attr('href', d.thumbnail);
      else image.attr('href', null);
      image.attr('opacity', d.thumbnail ? 1 : 0);
    });

    // Staying vertices travel to their places.
    joined.each((d, i, nodes) => {
      const at = movers.get(d.id);
      const g = nodes[i];
      steps.push((elapsed) => {
        const p = at ? at(progress(elapsed, MOVE_MS)) : d.position;
        g.setAttribute('transform', `translate(${p.x},${p.y})`);
      });
    });

    // Labels are drawn anew every time.
    merged.each((d, i, nodes) => {
      const label = select(nodes[i]).select<SVGGElement>('g.label') as unknown as G;
      if (d.thumbnail) {
        label.selectAll('*').remove();
        return;
      }
      const fit = fitOf.get(d.id) ?? { fontSize: 16, firstLineWidth: 0 };
      const outline = isOutlineIcon(d.icon);
      const dark = d.id === UNCATEGORIZED ? black : colorShade(d.color, 'dark');
      drawLabel(label, {
        lines: d.labelLines,
        fontSize: fit.fontSize,
        firstLineWidth: fit.firstLineWidth,
        icon: d.icon,
        textFill: dark,
        iconFill: d.id === UNCATEGORIZED ? black : outline ? 'none' : dark,
        iconStroke: d.id === UNCATEGORIZED ? black : outline ? dark : colorShade(d.color, 'normal'),
      });
    });
    joined.select<SVGGElement>('g.label').each((_d, i, nodes) => {
      const label = nodes[i];
      label.setAttribute('opacity', '0');
      steps.push((elapsed) => label.setAttribute('opacity', String(progress(elapsed, LABEL_FADE_MS))));
    });
  }

  /** Shows every vertex of a set fully (after an interrupted fade). */
  private makeOpaque(kind: 'circle' | 'pill'): void {
    this.vertexLayer?.selectAll<SVGGElement, FractalVisNode>(`g.${kind}-vertex`).attr('opacity', 1);
  }

  private handleClick(event: MouseEvent, vertex: FractalVisNode): void {
    if (event.defaultPrevented) return;
    if (vertex.addButton) {
      const parent = vertex.bfsParent ?? '';
      this.onAddBtnClick(parent, parent);
      return;
    }
    if (this.config?.autoTransition) {
      const target = vertex.isGroupNode ? vertex.bfsParent : vertex.id;
      if (target) void this.updateCentralVertexOutside(target);
    }
    this.onVertexClick(vertex);
  }

  // --- zoom ------------------------------------------------------------------

  private zoomToFit(): void {
    if (!this.svg || !this.content || !this.zoomBehaviour || !this.config || !this.container) return;
    try {
      const box = (this.content.node() as SVGGElement).getBBox();
      const viewWidth = this.container.clientWidth;
      const viewHeight = this.container.clientHeight;
      if (this.config.width === 0 || this.config.height === 0) return;
      const p = this.config.zoomPadding || 0.9;
      const scale = 1 / Math.max(box.width / (p * viewWidth), box.height / (p * viewHeight));
      const tx = viewWidth / 2 - scale * (box.x + box.width / 2);
      const ty = viewHeight / 2 - scale * (box.y + box.height / 2);
      const centre =
        this.vertexLayer?.select<SVGCircleElement>('circle.main[data-depth="0"]').node() ??
        this.vertexLayer?.select<SVGRectElement>('rect.main[data-depth="0"]').node();
      if (!centre) throw new Error('no central shape to fit');
      const centreWidth = centre.getBBox().width;
      const fitted = centreWidth * scale > 2 * this.config.RNode0;
      this.svg
        .transition()
        .duration(fitted ? 600 : 500)
        .ease(easeCubicInOut)
        .call(this.zoomBehaviour.transform, fitted ? zoomIdentity : zoomIdentity.translate(tx, ty).scale(scale));
    } catch (error) {
      console.log('zoom to fit failed', error);
    }
  }

  // --- tooltip ---------------------------------------------------------------

  private createTooltip(): void {
    const parent = this.container?.parentElement;
    if (!parent) return;
    parent.querySelector(':scope > .fractal-tooltip')?.remove();
    const tip = document.createElement('div');
    tip.className = 'fractal-tooltip';
    Object.assign(tip.style, {
      position: 'fixed',
      zIndex: '1000',
      pointerEvents: 'none',
      background: '#171d4d',
      border: '1px solid #f4f4f5',
      borderRadius: '6px',
      padding: '8px',
      color: '#ffffff',
      fontSize: '11px',
      fontFamily: 'Inter, sans-serif',
      boxShadow: '0 4px 12px rgba(6, 10, 34, 0.18)',
      opacity: '0',
      transform: 'translateX(-50%)',
      whiteSpace: 'nowrap',
    });
    parent.appendChild(tip);
    this.tooltip = tip;
  }

  private attachTooltip(g: Selection<SVGGElement, unknown, null, undefined>, d: FractalVisNode): void {
    const tip = this.tooltip;
    const area = g.selectAll<SVGElement, unknown>('circle.main, image');
    if (!tip || d.addButton || (this.config?.showTooltipThumbnailOnly && !d.thumbnail)) {
      area.on('mousemove.tooltip', null).on('mouseleave.tooltip', null);
      return;
    }
    area
      .on('mousemove.tooltip', (event: MouseEvent) => {
        tip.textContent = d.name;
        tip.style.left = `${event.clientX}px`;
        tip.style.top = `${event.clientY - 40}px`;
        tip.style.opacity = '1';
      })
      .on('mouseleave.tooltip', () => {
        tip.style.opacity = '0';
      });
  }
}
