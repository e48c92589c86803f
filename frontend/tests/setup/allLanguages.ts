// Every language's texts, read before each test file, as the tests look them
// up and switch languages at will.
import { languages, loadLanguage } from '../../src/i18n'

await Promise.all(languages.map((l) => loadLanguage(l.code)))
