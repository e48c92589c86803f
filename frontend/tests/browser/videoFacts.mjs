// What ffprobe says of a recorded video: its length in seconds (the last
// frame's time, since a recorder's WebM carries no duration of its own) and
// how many frames it holds.
import { execFileSync } from 'node:child_process'

const probe = (file, args) => execFileSync('ffprobe', ['-v', 'error', ...args, file], { encoding: 'utf8' }).trim()

export function videoFacts(file) {
  const times = probe(file, ['-select_streams', 'v:0', '-show_entries', 'frame=pts_time,best_effort_timestamp_time', '-of', 'csv=p=0'])
    .split('\n').flatMap((l) => l.split(',')).map(Number).filter(Number.isFinite)
  const frames = Number(probe(file, ['-select_streams', 'v:0', '-count_frames', '-show_entries', 'stream=nb_read_frames', '-of', 'csv=p=0']))
  const codec = probe(file, ['-select_streams', 'v:0', '-show_entries', 'stream=codec_name', '-of', 'csv=p=0'])
  return { durationSec: times.length ? Math.max(...times) : 0, frames, codec }
}
