import { createApp } from 'vue'
import App from './app/App.vue'
import './styles.css'

createApp(App).mount('#app')
