// The calculations page's formulas as TeX, one list per section id, in the
// order of the section's `formulas` captions. They are not interface texts:
// every language shows the same formulas.

export const FORMULAS: Readonly<Record<string, readonly string[]>> = Object.freeze({
  posedetect: [String.raw`\theta = \arccos\left(\frac{\mathbf{u} \cdot \mathbf{v}}{\lVert \mathbf{u} \rVert \, \lVert \mathbf{v} \rVert}\right)`],
  vbt: [
    String.raw`\bar{v} = a \cdot L + b`,
    String.raw`\widehat{1RM} = \frac{v_{\min} - b}{a}`,
  ],
  'cardio-load': [
    String.raw`\mathrm{TRIMP} = \sum_{z=1}^{5} t_z \cdot z`,
    String.raw`\mathrm{hrTSS} = \frac{\mathrm{TRIMP}}{\mathrm{TRIMP}(1\,\mathrm{h} @ \mathrm{LTHR})} \times 100`,
    String.raw`\mathrm{rTSS} = \frac{t}{3600} \cdot \mathrm{IF}^2 \cdot 100, \quad \mathrm{IF} = \min\left(1.5, \frac{P_{thr}}{P_{NGP}}\right)`,
    String.raw`v_{NGP} = \left(\frac{1}{N} \sum_i \bar{v}_i^{\,4}\right)^{1/4}`,
    String.raw`\mathrm{EF} = \frac{1000 / P_{NGP}}{HR_{avg}}`,
    String.raw`\mathrm{Pw{:}Hr} = \frac{r_1 - r_2}{r_1} \times 100, \quad r = \frac{\text{mean speed}}{\text{mean HR}}`,
  ],
  grade: [
    String.raw`C_r(g) = 155.4\,g^5 - 30.4\,g^4 - 43.3\,g^3 + 46.3\,g^2 + 19.5\,g + 3.6`,
    String.raw`f(g) = \frac{C_r(g)}{3.6}`,
    String.raw`d = 2R \cdot \arcsin \sqrt{\sin^2\frac{\Delta\varphi}{2} + \cos\varphi_1 \cdot \cos\varphi_2 \cdot \sin^2\frac{\Delta\lambda}{2}}`,
  ],
  pmc: [
    String.raw`CTL_t = CTL_{t-1} + \frac{L_t - CTL_{t-1}}{42}`,
    String.raw`ATL_t = ATL_{t-1} + \frac{L_t - ATL_{t-1}}{7}`,
    String.raw`TSB_t = CTL_{t-1} - ATL_{t-1}`,
    String.raw`\mathrm{ACWR} = \frac{\text{acute (7-day load)}}{\text{chronic (28-day load)} / 4}`,
  ],
  hrv: [
    String.raw`\mathrm{RMSSD} = \sqrt{\frac{1}{N-1} \sum_{i=1}^{N-1} \left(RR_{i+1} - RR_i\right)^2}`,
    String.raw`\mathrm{SDNN} = \sqrt{\frac{1}{N} \sum_{i=1}^{N} \left(RR_i - \overline{RR}\right)^2}`,
    String.raw`z = \frac{\mathrm{RMSSD}_{today} - \mu_{7d}}{\sigma_{eff}}`,
    String.raw`\mathrm{CV} = \frac{\mathrm{SD}(\ln \mathrm{RMSSD})}{\mathrm{mean}(\ln \mathrm{RMSSD})} \times 100`,
  ],
  'hr-zones': [String.raw`HR_z = p \cdot (HR_{max} - HR_{rest}) + HR_{rest}`],
  vo2max: [
    String.raw`\dot{V}O_2 = -4.60 + 0.182258\,v + 0.000104\,v^2`,
    String.raw`\%\dot{V}O_{2max} = 0.8 + 0.1894393\,e^{-0.012778\,t} + 0.2989558\,e^{-0.1932605\,t}`,
    String.raw`\dot{V}O_{2max} = \frac{\dot{V}O_2}{\%\dot{V}O_{2max}}`,
  ],
})

/** The TeX list of a section id (empty for a section without formulas). */
export function formulasOf(id: string): readonly string[] {
  return Object.hasOwn(FORMULAS, id) ? FORMULAS[id] : []
}
