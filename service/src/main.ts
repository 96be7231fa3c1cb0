// npm run service -- [options]: starts the local exchange service and prints its URLs.
import { loadSettings, parseOptions } from "./config";
import { demoLogin, startService } from "./app";

async function main(): Promise<void> {
  const settings = loadSettings();
  let options;
  try {
    options = parseOptions(process.argv.slice(2), settings);
  } catch (err) {
    console.error((err as Error).message);
    process.exit(2);
  }
  const service = await startService(settings, options);
  const origin = service.ctx.config.origin;
  console.log(`listening on ${origin}`);
  console.log(
    `also answering (redirects to the origin): http://${service.ctx.config.originHost}:${service.port}, https://${settings.bareDomain}:${service.port}, https://${settings.wwwHost}:${service.port}`,
  );
  console.log(`chat widget: ${service.ctx.config.chatWidgetUrl}`);
  console.log(`CA certificate: ${service.caFile}`);
  console.log(`data folder: ${options.dataDir}`);
  console.log(`demo account: ${demoLogin} / ${service.demoPassword}`);
  if (options.testMode) console.log(`test controls: ${origin}/__test__/`);
  const stop = () => {
    service.close().finally(() => process.exit(0));
  };
  process.on("SIGINT", stop);
  process.on("SIGTERM", stop);
}

main().catch((err: unknown) => {
  console.error(`service failed to start: ${err instanceof Error ? err.message : String(err)}`);
  process.exit(1);
});
